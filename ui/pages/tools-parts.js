// What the tools page's sections share: the spinner while a section loads, a settings row and the
// plain banner.
import { h, icon } from '../ui.js';

export const spinner = () => h('div', { class: 'tools-spin' }, h('div', { class: 'spinner' }));

// A settings row: title, description (nodes or text), then its controls.
export function setRow(cls, title, desc, ...controls) {
  return h(
    'div',
    { class: 'set-row' + (cls ? ' ' + cls : '') },
    h(
      'div',
      { class: 'set-main' },
      h('div', { class: 'set-title' }, title),
      desc == null ? null : h('div', { class: 'set-desc' }, desc),
    ),
    ...controls,
  );
}

export function banner(title, text) {
  return h(
    'div',
    { class: 'banner' },
    icon('info', 18),
    h(
      'div',
      { class: 'banner-text' },
      h('div', { class: 'banner-title' }, title),
      h('div', { class: 'banner-sub' }, text),
    ),
  );
}
