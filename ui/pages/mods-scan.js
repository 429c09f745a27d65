// The scan sheet: mod files found on the computer (the game's folder, Downloads, the desktop,
// Documents, or a folder the user picks); the user ticks what to add, the files stay where they are.
import { h, icon, fill, sheet, fmtSize, t, plural } from '../ui.js';

export function scanSheet(call) {
  const items = [];
  const chosen = new Set();
  const subLine2 = h('div', { class: 'sheet-sub' });
  const listEl = h(
    'div',
    { class: 'scan-list' },
    h(
      'div',
      { class: 'scan-wait' },
      h('span', { class: 'spinner' }),
      t('Ищу моды в папке игры, Загрузках, на Рабочем столе и в Документах…'),
    ),
  );
  const addBtn = h('button', { class: 'btn primary', type: 'button', disabled: true });
  let s = null;

  const refreshAdd = () => {
    addBtn.disabled = !chosen.size;
    fill(addBtn, icon('plus', 15), chosen.size ? t('Добавить ({0})', chosen.size) : t('Добавить'));
  };
  const detail = (it) => {
    const parts = [it.where, it.size !== undefined && it.size !== null ? fmtSize(it.size) : null];
    if (Array.isArray(it.contents) && it.contents.length) {
      parts.push(
        it.contents.slice(0, 3).join(', ') + (it.contents.length > 3 ? t(' и ещё {0}', it.contents.length - 3) : ''),
      );
    } else if (it.vpkCount) parts.push(t('{0} VPK внутри', it.vpkCount));
    return parts.filter(Boolean).join(' · ');
  };
  const draw = () => {
    if (!items.length) {
      fill(
        listEl,
        h('div', { class: 'scan-wait' }, icon('search', 22), t('Ничего не нашлось. Можно поискать в другой папке.')),
      );
      return;
    }
    fill(
      listEl,
      items.map((it) => {
        const on = chosen.has(it.id);
        return h(
          'button',
          {
            class: 'scan-row' + (it.known ? ' known' : ''),
            type: 'button',
            disabled: !!it.known,
            onclick: () => {
              if (chosen.has(it.id)) chosen.delete(it.id);
              else chosen.add(it.id);
              draw();
              refreshAdd();
            },
          },
          h('span', { class: 'check' + (on ? ' on' : '') }, on ? icon('check', 14) : null),
          icon(it.kind === 'zip' ? 'layers' : 'file', 16),
          h('div', { class: 'scan-main' }, h('b', null, it.name), h('div', { class: 'muted' }, detail(it))),
          it.known ? h('span', { class: 'pill soft' }, t('уже есть')) : null,
        );
      }),
    );
  };
  const load = (answer) => {
    if (!answer) return;
    if (!answer.ok) {
      fill(listEl, h('div', { class: 'scan-wait' }, icon('warning', 22), answer.error || t('Не получилось')));
      return;
    }
    const have = new Set(items.map((it) => it.id));
    for (const it of answer.list || []) {
      if (have.has(it.id)) continue;
      have.add(it.id);
      items.push(it);
      if (!it.known) chosen.add(it.id);
    }
    subLine2.textContent = items.length
      ? t(
          'Нашёл {0}. Отметь, что добавить в библиотеку — файлы останутся на месте.',
          plural(items.length, 'вариант', 'варианта', 'вариантов'),
        )
      : '';
    draw();
    refreshAdd();
  };
  addBtn.addEventListener('click', () => {
    const paths = items.filter((it) => chosen.has(it.id)).map((it) => it.path);
    s.close();
    if (paths.length) call('importPaths', paths);
  });
  refreshAdd();
  s = sheet(
    [
      h(
        'div',
        { class: 'sheet-head' },
        h('div', { class: 'sheet-head-text' }, h('h2', null, t('Моды на компьютере')), subLine2),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      listEl,
      h(
        'div',
        { class: 'sheet-actions' },
        h(
          'button',
          { class: 'btn', type: 'button', onclick: async () => load(await call('pickFolderAndScan')) },
          icon('folder', 15),
          t('Другая папка…'),
        ),
        h('div', { class: 'spacer' }),
        h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
        addBtn,
      ),
    ],
    { wide: true },
  );
  call('scanLocal').then(load);
  return s;
}
