// The two small dialogs on a sheet: a question to confirm and a line to enter. Each answers once; a
// sheet closed by Escape or by a press beside it answers as its cancel button does.
import { t } from '../i18n.js';
import { h } from './dom.js';
import { icon } from './icon.js';
import { sheet } from './sheet.js';
import { keyName } from './events.js';

export function confirmDialog({ title, text, ok = 'OK', danger = false } = {}) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (v) => {
      if (!settled) {
        settled = true;
        resolve(v);
      }
    };
    const okBtn = h(
      'button',
      {
        class: danger ? 'btn danger' : 'btn primary',
        type: 'button',
        onclick: () => {
          settle(true);
          s.close();
        },
      },
      ok,
    );
    const s = sheet(
      h(
        'div',
        { class: 'alert' },
        h('div', { class: danger ? 'alert-icon danger' : 'alert-icon' }, icon(danger ? 'warning' : 'info', 26)),
        h('h3', null, title),
        text ? h('p', null, text) : null,
        h(
          'div',
          { class: 'actions' },
          h(
            'button',
            {
              class: 'btn',
              type: 'button',
              onclick: () => {
                settle(false);
                s.close();
              },
            },
            t('Отмена'),
          ),
          okBtn,
        ),
      ),
      { narrow: true, onClose: () => settle(false) },
    );
    setTimeout(() => okBtn.focus(), 50);
  });
}

// `allowEmpty`: an empty entry is an answer (a field that resets to a default), not a mistake.
export function promptDialog({
  title,
  text,
  value = '',
  placeholder = '',
  ok = t('Готово'),
  extra,
  allowEmpty = false,
} = {}) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (v) => {
      if (!settled) {
        settled = true;
        resolve(v);
      }
    };
    const field = h('input', { class: 'field', type: 'text', spellcheck: 'false', placeholder });
    field.value = value;
    let shakeTimer = null;
    const submit = () => {
      const v = field.value.trim();
      if (!v && !allowEmpty) {
        field.focus();
        clearTimeout(shakeTimer);
        field.classList.remove('shake');
        void field.offsetWidth;
        field.classList.add('shake');
        shakeTimer = setTimeout(() => field.classList.remove('shake'), 400);
        return;
      }
      settle({ value: v, extra: extra ? extra.get() : null });
      s.close();
    };
    field.addEventListener('keydown', (e) => {
      if (keyName(e) === 'Enter') {
        e.preventDefault();
        submit();
      }
    });
    const s = sheet(
      h(
        'div',
        { class: 'alert' },
        h('h3', null, title),
        text ? h('p', null, text) : null,
        field,
        extra ? extra.el : null,
        h(
          'div',
          { class: 'actions' },
          h(
            'button',
            {
              class: 'btn',
              type: 'button',
              onclick: () => {
                settle(null);
                s.close();
              },
            },
            t('Отмена'),
          ),
          h('button', { class: 'btn primary', type: 'button', onclick: submit }, ok),
        ),
      ),
      { narrow: true, onClose: () => settle(null) },
    );
    setTimeout(() => {
      field.focus();
      field.select();
    }, 50);
  });
}
