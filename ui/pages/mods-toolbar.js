// The mods page's toolbar: the title with the library's totals, the search, undo, the "more" menu and
// the "add" menu.
import { h, icon, put, menuFor, t, plural, fmtSize } from '../ui.js';

// `onSearch(query)` with the query trimmed and lower-cased; `open`: the history, scan and link sheets.
export function modsToolbar(toolbar, { call, navigate, open, onSearch }) {
  const sub = h('div', { class: 'tb-sub' });
  const searchInput = h('input', { type: 'text', placeholder: t('Поиск'), spellcheck: 'false' });
  searchInput.addEventListener('input', () => onSearch(searchInput.value.trim().toLowerCase()));
  const undoBtn = h(
    'button',
    { class: 'icon-btn no-drag', type: 'button', disabled: true, onclick: () => call('undo') },
    icon('undo', 18),
  );
  const moreBtn = h('button', { class: 'icon-btn no-drag', type: 'button', title: t('Ещё') }, icon('more', 18));
  moreBtn.addEventListener('click', () =>
    menuFor(moreBtn, [
      { label: t('Включить все'), icon: 'checkCircle', onClick: () => call('setAll', true) },
      { label: t('Выключить все'), icon: 'power', onClick: () => call('setAll', false) },
      'sep',
      { label: t('История изменений…'), icon: 'history', onClick: () => open.history() },
      { label: t('Проверить моды после патча'), icon: 'pulse', onClick: () => call('checkHealth') },
      'sep',
      { label: t('Открыть папку модов в игре'), icon: 'folder', onClick: () => call('openModFolder') },
      { label: t('Открыть библиотеку'), icon: 'folder', onClick: () => call('openLibraryFolder', null) },
    ]),
  );
  const addBtn = h(
    'button',
    { class: 'btn primary no-drag', type: 'button' },
    icon('plus', 16),
    t('Добавить'),
    icon('chevronDown', 14, 'dim'),
  );
  addBtn.addEventListener('click', () =>
    menuFor(addBtn, [
      { label: t('Файлы с компьютера…'), icon: 'file', onClick: () => call('pickFiles') },
      { label: t('Папку с модами…'), icon: 'folder', onClick: () => call('pickFolderImport') },
      { label: t('Найти моды на компьютере…'), icon: 'search', onClick: () => open.scan() },
      { label: t('По ссылке…'), icon: 'link', onClick: () => open.link() },
      'sep',
      { label: t('Выбрать в гардеробе'), icon: 'wardrobe', onClick: () => navigate('wardrobe') },
    ]),
  );
  put(
    toolbar,
    h('div', { class: 'tb-title' }, h('h1', { class: 'page-title' }, t('Мои моды')), sub),
    h('div', { class: 'spacer' }),
    h(
      'div',
      { class: 'tb-group tool-group no-drag' },
      h('label', { class: 'search no-drag' }, icon('search', 15), searchInput),
      undoBtn,
      moreBtn,
    ),
    addBtn,
  );

  return {
    draw(v) {
      const mods = v.mods || [];
      const subText = mods.length
        ? t(
            '{0} · {1} включено · {2}',
            plural(mods.length, 'мод', 'мода', 'модов'),
            v.totals?.enabled || 0,
            fmtSize(v.totals?.size || 0),
          )
        : t('Библиотека пуста');
      if (sub.textContent !== subText) sub.textContent = subText;
      undoBtn.disabled = !v.undo;
      undoBtn.title = v.undo ? t('Отменить: {0} (Ctrl+Z)', v.undo.label) : t('Отменять пока нечего');
    },
  };
}
