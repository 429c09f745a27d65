// "Мои моды": the library in priority order with a switch per mod, filters, search, banners, profile
// chips, drag to reorder, the row menu, adding mods. The parts live in modules of their own: the
// toolbar, the head (profiles, filter), the banners, the list with its rows and dragging, the empty
// state, and each sheet and dialog (details, history, scan; link, rename, remove).
import { h, icon, put, t } from '../ui.js';
import { modsToolbar } from './mods-toolbar.js';
import { modsFilter, drawProfiles } from './mods-head.js';
import { drawBanners } from './mods-banners.js';
import { modsList } from './mods-list.js';
import { drawEmpty } from './mods-empty.js';
import { detailsSheet } from './mods-details.js';
import { historySheet } from './mods-history.js';
import { scanSheet } from './mods-scan.js';
import { linkDialog, renameDialog, removeDialog } from './mods-dialogs.js';

export function mount(ctx) {
  const { content, toolbar, store, call, navigate } = ctx;
  const request = ctx.request || (async (...a) => ({ ok: true, value: await call(...a) }));
  let query = '';
  let destroyed = false;

  const view = () => store.view;
  const modOf = (id) => (view()?.mods || []).find((m) => m.id === id) || null;
  // The sheets and dialogs, opened from the toolbar, the rows, the empty state and the frame.
  const open = {
    details: (id) => detailsSheet(modOf(id), call, open),
    rename: (id) => renameDialog(modOf(id), call),
    remove: (id) => removeDialog(modOf(id), call),
    history: () => historySheet(call),
    scan: () => scanSheet(call),
    link: () => linkDialog(call),
  };

  const bar = modsToolbar(toolbar, {
    call,
    navigate,
    open,
    onSearch: (q) => {
      query = q;
      redraw();
    },
  });

  const banners = h('div', { class: 'banners' });
  const profileRow = h('div', { class: 'profile-row' });
  const filterBox = h('div', { class: 'filter-box' });
  const listEl = h('div', { class: 'list' });
  const listCard = h('div', { class: 'card list-card' }, listEl);
  const empty = h('div', { class: 'empty' });
  const hint = h(
    'div',
    { class: 'hint' },
    icon('layers', 15),
    h(
      'span',
      null,
      t(
        'Чем выше мод в списке, тем он главнее: если два мода меняют одно и то же, работает верхний. Перетаскивай строки за ',
      ),
      h('span', { class: 'kbd' }, '⠿'),
      t(', чтобы менять порядок.'),
    ),
  );
  put(content, banners, h('div', { class: 'list-head' }, profileRow, filterBox), listCard, empty, hint);

  const filter = modsFilter(filterBox, () => redraw());
  const list = modsList(listEl, {
    content,
    view,
    modOf,
    call,
    request,
    open,
    redraw: () => redraw(),
    gone: () => destroyed,
  });

  function redraw() {
    const v = view();
    if (!v || list.dragging() || destroyed) return;
    const mods = v.mods || [];
    bar.draw(v);
    filter.draw(v);
    drawBanners(banners, v, {
      call,
      problemsShown: filter.value === 'problems',
      showProblems: () => filter.showProblems(),
    });
    drawProfiles(profileRow, v, { call, navigate });
    const shown = list.draw(v, filter.value, query);
    listCard.hidden = !shown;
    hint.hidden = mods.length <= 1;
    drawEmpty(empty, v, shown, query, { call, navigate, open });
  }

  const unsubscribe = store.subscribe(redraw);
  redraw();

  return {
    destroy() {
      destroyed = true;
      unsubscribe();
    },
    action(a) {
      if (a === 'link') open.link();
      else if (a === 'scan') open.scan();
      else if (a === 'history') open.history();
      else if (a === 'problems') filter.showProblems();
    },
  };
}
