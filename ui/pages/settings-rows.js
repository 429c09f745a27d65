// The pieces every section of the settings page is made of: buttons, rows, groups and the switches of
// settings keys.
import { h, icon, toggle, setToggle, put } from '../ui.js';

export const btn = (label, onClick, { ico, primary = false, danger = false, title } = {}) =>
  h(
    'button',
    {
      class: 'btn small' + (primary ? ' primary' : '') + (danger ? ' danger' : ''),
      type: 'button',
      title,
      onclick: onClick,
    },
    ico ? icon(ico, 14) : null,
    label,
  );

// A row: title, description (`null`: none) and its controls; `desc` holds the description for redraws.
export function row(title, desc, ...controls) {
  const descEl = desc === null ? null : h('div', { class: 'set-desc' }, desc);
  const el = h(
    'div',
    { class: 'set-row' },
    h('div', { class: 'set-text' }, h('div', { class: 'set-title' }, title), descEl),
    h('div', { class: 'set-control' }, controls),
  );
  el.desc = descEl;
  return el;
}

// A row whose title has a line of its own under it (a value or a status) in place of a description.
export function lineRow(title, line, ...controls) {
  const el = row(title, null, ...controls);
  put(el.querySelector('.set-text'), line);
  return el;
}

export const group = (title, rows, danger = false) => [
  h('div', { class: danger ? 'group-title danger' : 'group-title' }, title),
  h('div', { class: 'card group' }, rows),
];

// One switch per row of `table` — [key, start state, label, whether only `false` counts as off] — each
// click sends its key; `sync` follows the settings without sending.
export function switchesOf(set, table) {
  const switches = {};
  for (const [key, start, label] of table) switches[key] = toggle(start, (on) => set(key, on), { label });
  const sync = (s) => {
    for (const [key, , , onlyFalseOff] of table) {
      const on = onlyFalseOff ? s[key] !== false : !!s[key];
      if (switches[key].classList.contains('on') !== on) setToggle(switches[key], on);
    }
  };
  return { switches, sync };
}
