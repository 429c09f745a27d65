// The mods list: a row per mod in priority order, kept across views; switching, moving (the row menu,
// Alt+arrows, dragging) and the row menu. A dropped order shows until the back end's next view (or
// its refusal).
import { menu, setToggle, t } from '../ui.js';
import { visible } from './mods-head.js';
import { buildRow, updateRow } from './mods-row.js';
import { dragRow } from './mods-drag.js';

// The new order after moving one id to a place, or null when nothing moves.
export function moved(ids, id, target) {
  const from = ids.indexOf(id);
  if (from < 0 || target < 0 || target >= ids.length || target === from) return null;
  const out = ids.slice();
  out.splice(from, 1);
  out.splice(target, 0, id);
  return out;
}

// `page`: { content, view(), modOf(id), call, request, redraw(), gone(), open: { details, rename, remove } }.
export function modsList(list, page) {
  const { view, modOf, call, request, open } = page;
  const rows = new Map();
  let dragging = null;
  // The order a drag has just shown, kept until the back end's next view (or its refusal).
  let shownOrder = null;

  // A switch the back end refuses, or a request that fails, goes back to what the view says.
  async function switchMod(id, on, el) {
    const r = await request('toggle', id, on);
    if (r.ok && !r.value?.error) return;
    const m = modOf(id);
    const rec = rows.get(id);
    if (!m || !rec || page.gone()) return;
    setToggle(el, !!m.enabled);
    rec.el.classList.toggle('off', !m.enabled);
  }

  async function sendOrder(ids) {
    const r = await request('reorder', ids);
    // A failed reorder leaves the page in the order the back end still has.
    if (!r.ok && !page.gone()) {
      shownOrder = null;
      page.redraw();
    }
  }

  function move(id, target) {
    const ids = (view()?.mods || []).map((m) => m.id);
    const next = moved(ids, id, target);
    if (next) sendOrder(next);
  }

  function rowMenu(id, x, y) {
    const m = modOf(id);
    if (!m) return;
    const last = (view()?.mods || []).length - 1;
    menu(x, y, [
      { label: t('Подробнее'), icon: 'info', onClick: () => open.details(id) },
      { label: t('Переименовать'), icon: 'pencil', onClick: () => open.rename(id) },
      m.updatable ? { label: t('Обновить из каталога'), icon: 'sparkles', onClick: () => call('updateMod', id) } : null,
      'sep',
      { label: t('Сделать главным (наверх)'), icon: 'up', disabled: m.index === 0, onClick: () => move(id, 0) },
      { label: t('Выше'), icon: 'up', disabled: m.index === 0, onClick: () => move(id, m.index - 1) },
      { label: t('Ниже'), icon: 'down', disabled: m.index >= last, onClick: () => move(id, m.index + 1) },
      'sep',
      { label: t('Показать файлы'), icon: 'folder', onClick: () => call('openLibraryFolder', id) },
      { label: t('Удалить'), icon: 'trash', danger: true, onClick: () => open.remove(id) },
    ]);
  }

  const rowHooks = {
    switch: (rec, on, el) => switchMod(rec.id, on, el),
    open: (id) => open.details(id),
    nudge: (id, step) => {
      const m = modOf(id);
      if (m) move(id, m.index + step);
    },
    menu: rowMenu,
    grab: (e, rec) =>
      dragRow(
        e,
        rec,
        { list, content: page.content },
        {
          start: () => {
            dragging = rec;
          },
          drop: (ids) => {
            shownOrder = { view: view(), ids };
            sendOrder(ids);
          },
          end: () => {
            dragging = null;
            setTimeout(page.redraw, 0);
          },
        },
      ),
    update: (id) => call('updateMod', id),
  };

  return {
    dragging: () => dragging !== null,
    // Shows the mods of view `v` that pass the filter and the search; returns how many show.
    draw(v, filter, query) {
      const mods = v.mods || [];
      const ids = new Set(mods.map((m) => m.id));
      for (const [id, rec] of rows)
        if (!ids.has(id)) {
          rec.el.remove();
          rows.delete(id);
        }
      const shown = [];
      if (shownOrder && shownOrder.view !== v) shownOrder = null;
      let ordered = mods;
      if (shownOrder) {
        const byId = new Map(mods.map((m) => [m.id, m]));
        ordered = shownOrder.ids.map((id) => byId.get(id)).filter(Boolean);
      }
      for (const m of ordered) {
        const rec = rows.get(m.id);
        if (visible(m, filter, query)) {
          const r = rec || newRow(m);
          updateRow(r, m, rowHooks);
          shown.push(r.el);
        } else if (rec && rec.el.parentNode) rec.el.remove();
      }
      let cursor = list.firstChild;
      for (const el of shown) {
        if (el === cursor) cursor = cursor.nextSibling;
        else list.insertBefore(el, cursor);
      }
      list.classList.toggle('no-reorder', filter !== 'all' || !!query);
      return shown.length;
    },
  };

  function newRow(m) {
    const rec = buildRow(m, rowHooks);
    rows.set(m.id, rec);
    return rec;
  }
}
