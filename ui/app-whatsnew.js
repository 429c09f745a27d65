// What's new: the sheet of the versions since the one last seen, or of every version.
import { h, icon, sheet, t } from './ui.js';
import { call } from './app-store.js';

export async function showWhatsNew(all) {
  const list = await call('whatsNew', !!all);
  if ((!Array.isArray(list) || !list.length) && !all) return;
  const versions = Array.isArray(list) ? list : [];
  let s = null;
  const blocks = versions.map((v) =>
    h(
      'div',
      { class: 'whatsnew-version' },
      all ? h('h4', null, [v.version, v.date].filter(Boolean).join(' · ')) : null,
      h(
        'ul',
        null,
        (v.items || []).map((item) => h('li', null, item)),
      ),
    ),
  );
  s = sheet(
    [
      h(
        'div',
        { class: 'sheet-head' },
        h('div', { class: 'sheet-head-icon' }, icon('sparkles', 26)),
        h(
          'div',
          { class: 'sheet-head-text' },
          h('h2', null, all ? t('История версий') : t('Что нового в Zelvora {0}', versions[0]?.version)),
          h('div', { class: 'sheet-sub' }, all ? t('Что менялось от версии к версии') : t('Программа обновилась')),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      h('div', { class: 'whatsnew' }, blocks),
      h(
        'div',
        { class: 'actions' },
        h('button', { class: 'btn primary', type: 'button', onclick: () => s.close() }, t('Отлично')),
      ),
    ],
    { onClose: all ? undefined : () => call('markSeen') },
  );
}
