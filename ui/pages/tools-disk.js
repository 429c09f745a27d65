// "Место": what the program's data and leftovers take on the disk, what can be freed and the buttons
// that free it, with a sheet to delete the library mods no profile uses.
import { h, icon, toast, fmtSize, confirmDialog, sheet, t, plural, put, fill } from '../ui.js';
import { requestInto } from './tools-load.js';

// The unused mods, all ticked, for the player to choose which go from the disk.
function unusedSheet(list, call, reload) {
  const chosen = new Set(list.map((m) => m.id));
  const del = h('button', { class: 'btn danger', type: 'button' }, icon('trash', 15), h('span'));
  const rows = list.map((m) => {
    const box = h('span', { class: 'check on' }, icon('check', 14));
    const row = h(
      'button',
      { class: 'scan-row', type: 'button' },
      box,
      h(
        'div',
        { class: 'scan-main' },
        h('b', null, m.name),
        h('div', { class: 'muted' }, [m.category, fmtSize(m.size)].join(' · ')),
      ),
    );
    row.addEventListener('click', () => {
      if (chosen.has(m.id)) chosen.delete(m.id);
      else chosen.add(m.id);
      box.classList.toggle('on', chosen.has(m.id));
      sum();
    });
    return row;
  });
  const sum = () => {
    const total = list.filter((m) => chosen.has(m.id)).reduce((s, m) => s + (m.size || 0), 0);
    del.lastChild.textContent = t('Удалить ({0})', fmtSize(total));
    del.disabled = !chosen.size;
  };
  sum();
  const s = sheet(
    h(
      'div',
      { class: 'unused-sheet' },
      h(
        'div',
        { class: 'sheet-head' },
        h(
          'div',
          null,
          h('h3', null, t('Неиспользуемые моды')),
          h('div', { class: 'muted' }, t('Эти моды выключены во всех профилях. Отмеченные удалятся с диска насовсем.')),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 16),
        ),
      ),
      h('div', { class: 'scan-list' }, ...rows),
      h(
        'div',
        { class: 'actions' },
        h('div', { class: 'spacer' }),
        h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
        del,
      ),
    ),
    { wide: true },
  );
  del.addEventListener('click', async () => {
    const ids = list.filter((m) => chosen.has(m.id)).map((m) => m.id);
    s.close();
    await call('diskClean', 'unused', ids);
    reload();
  });
}

// The sizes that can be freed, one row per kind, each with its way to free it.
function diskSummary(u, { call, cleaner, openUnused }) {
  const size = (x) => Number(x?.size) || 0;
  const game = Array.isArray(u.game) ? u.game : [];
  const unused = Array.isArray(u.unused?.list) ? u.unused.list : [];
  const total =
    ['unused', 'trash', 'downloads', 'merged', 'cache', 'updates'].reduce((s, k) => s + size(u[k]), 0) +
    game.reduce((s, g) => s + size(g), 0);
  const row = (ic, title, desc, bytes, button) =>
    h(
      'div',
      { class: 'set-row disk-row' },
      icon(ic, 18, 'disk-ic'),
      h('div', { class: 'set-main' }, h('div', { class: 'set-title' }, title), h('div', { class: 'set-desc' }, desc)),
      h('span', { class: 'disk-size' }, fmtSize(bytes)),
      button,
    );
  const names =
    unused
      .slice(0, 4)
      .map((m) => m.name)
      .join(', ') + (unused.length > 4 ? t(' и ещё {0}', unused.length - 4) : '');
  const clean = (k) => (size(u[k]) ? cleaner(t('Очистить'), k, null) : null);
  return [
    h(
      'div',
      { class: 'card disk-hero' },
      h('div', { class: 'disk-total' }, h('b', null, fmtSize(total)), ' ', t('можно освободить')),
      h(
        'div',
        { class: 'muted' },
        size(u.english)
          ? t('Моды, которыми пользуешься, и английский текст ({0}) не трогаются.', fmtSize(size(u.english)))
          : t('Моды, которыми пользуешься, не трогаются.'),
      ),
    ),
    h(
      'div',
      { class: 'card group' },
      row(
        'mods',
        t('Моды в библиотеке'),
        plural(u.library?.count || 0, 'мод', 'мода', 'модов'),
        size(u.library),
        h(
          'button',
          { class: 'btn small', type: 'button', onclick: () => call('openLibraryFolder', null) },
          icon('folder', 14),
          t('Открыть'),
        ),
      ),
      unused.length
        ? row(
            'power',
            t('Не используются'),
            t('Выключены во всех профилях: {0}', names),
            size(u.unused),
            h('button', { class: 'btn small', type: 'button', onclick: () => openUnused(unused) }, t('Выбрать…')),
          )
        : null,
      row(
        'trash',
        t('Корзина'),
        t('Удалённые моды хранятся две недели, чтобы их можно было вернуть ({0})', u.trash?.count || 0),
        size(u.trash),
        size(u.trash)
          ? cleaner(t('Очистить'), 'trash', null, {
              title: t('Очистить корзину?'),
              text: t('Удалённые моды больше нельзя будет вернуть.'),
            })
          : null,
      ),
      row(
        'download',
        t('Загрузки и временные файлы'),
        t('Остатки скачиваний и распаковки'),
        size(u.downloads),
        clean('downloads'),
      ),
      row(
        'layers',
        t('Старые общие файлы'),
        t('Склейки модов, которые игра больше не использует'),
        size(u.merged),
        clean('merged'),
      ),
      row(
        'image',
        t('Кэш картинок каталога'),
        t('Превью из гардероба — скачаются снова, когда понадобятся'),
        size(u.cache),
        clean('cache'),
      ),
      row(
        'update',
        t('Скачанные обновления'),
        t('Установщики новых версий программы'),
        size(u.updates),
        clean('updates'),
      ),
      ...game.map((g) =>
        row(
          'folder',
          t('Остатки модов в игре: {0}', g.folder),
          t(
            '{0} — от другой программы, ручной установки или прошлого языка. Файлы Valve не трогаются.',
            plural(g.files?.length ?? g.files ?? 0, 'файл', 'файла', 'файлов'),
          ),
          size(g),
          cleaner(t('Удалить'), 'game', g.folder, {
            title: t('Удалить моды из папки {0}?', g.folder),
            text: t('Это файлы pak02…pak99 в game/{0}. Твоя библиотека не изменится.', g.folder),
          }),
        ),
      ),
    ),
  ];
}

export function diskView(body, { call, request }) {
  const block = h('div', { class: 'disk' });
  put(body, block);
  // A cleaning counts again once it has answered.
  const reload = () => sizes.reload();

  function cleaner(label, kind, arg, ask) {
    const b = h('button', { class: 'btn small', type: 'button' }, label);
    b.addEventListener('click', async () => {
      if (ask && !(await confirmDialog({ ...ask, ok: t('Удалить'), danger: true }))) return;
      b.disabled = true;
      const a = await call('diskClean', kind, arg);
      if (a?.ok) toast(t('Готово'), 'success');
      reload();
    });
    return b;
  }

  function draw(u) {
    fill(block, ...diskSummary(u, { call, cleaner, openUnused: (list) => unusedSheet(list, call, reload) }));
  }

  const sizes = requestInto(block, {
    request,
    method: 'diskUsage',
    draw,
    art: 'disk',
    title: t('Не получилось посчитать место'),
  });
  return sizes;
}
