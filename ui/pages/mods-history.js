// The history sheet: the library's recent changes, newest first, each one undoable.
import { h, icon, sheet, t, locale } from '../ui.js';

// The age of a history entry.
export function age(at, now = Date.now()) {
  const s = Math.round((now - at) / 1000);
  if (s < 60) return t('только что');
  if (s < 3600) return t('{0} мин назад', Math.round(s / 60));
  if (s < 86400) return t('{0} ч назад', Math.round(s / 3600));
  return new Date(at).toLocaleString(locale(), { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

export async function historySheet(call) {
  const entries = (await call('historyList')) || [];
  let s = null;
  const rows = entries.map((e, i) =>
    h(
      'div',
      { class: 'history-row' },
      h('span', { class: 'dot' + (i === 0 ? ' ok' : '') }),
      h('div', { class: 'history-main' }, h('b', null, e.label), h('div', { class: 'muted' }, age(e.at))),
      h(
        'button',
        {
          class: i === 0 ? 'btn small primary' : 'btn small',
          type: 'button',
          onclick: () => {
            s.close();
            call('undo', e.id);
          },
        },
        icon('undo', 14),
        i === 0 ? t('Отменить') : t('Вернуть как было до этого'),
      ),
    ),
  );
  s = sheet(
    [
      h(
        'div',
        { class: 'sheet-head' },
        h(
          'div',
          { class: 'sheet-head-text' },
          h('h2', null, t('История изменений')),
          h(
            'div',
            { class: 'sheet-sub' },
            t(
              'Если после изменений Dota стала вылетать или выглядеть не так — верни как было. Удалённые моды тоже вернутся (две недели).',
            ),
          ),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      entries.length
        ? h('div', { class: 'history' }, rows)
        : h('div', { class: 'scan-wait' }, icon('history', 22), t('Пока ничего не менялось.')),
    ],
    { wide: true },
  );
}
