// The wardrobe's list: one section, one hero or everything, as cards that grow while the user scrolls,
// with category chips, a hero picker, an ownership filter, a search and three sort orders; and the
// item sheet. Each card carries the one action that fits its state, driven by the library in the view
// and the running tasks of the frame.
import { h, icon, sheet, toast, popover, closePopover, segmented, locale, t, plural } from '../ui.js';
import { PAGE, safeSrc, picture, searchField } from './wardrobe-parts.js';

const CATALOG_REPOSITORY = 'https://github.com/velquin-community/velquin';
const CATALOG_SITE = 'https://velquin-community.github.io/velquin/';

const TAG_LABELS = () => ({
  anime: t('аниме'), weapon: t('оружие'), effects: t('эффекты'), icons: t('иконки'), sounds: t('звуки'),
  image: t('картинка'), video: t('видео'), base: t('база'),
});
const tagLabel = (k) => {
  const labels = TAG_LABELS();
  return Object.hasOwn(labels, k) ? labels[k] : k;
};

// The action an item's shown variant calls for: a running download, an update, worn, owned, gone, or a download.
export function actionState(item, variant, installed, tasks) {
  const task = (tasks || []).find((x) => x && x.key === variant.key);
  if (task) return { state: 'task', task };
  const mod = installed.get(variant.key);
  if (mod) return { state: mod.updatable ? 'update' : mod.enabled ? 'worn' : 'owned', mod };
  if (item.local) return { state: 'gone' };
  return { state: 'install' };
}

export function browserView(W) {
  const { content, store, call, navigate, taskListeners } = W.ctx;
  const route = W.route;
  const fixedCat = route.view === 'cat' ? route.cat : null;
  const fixedHero = route.view === 'hero' ? route.hero : null;
  const S = { cat: 'all', hero: null, owned: route.owned || 'all', sort: 'default', query: route.query || '' };
  const chosenVariant = new Map();
  let filtered = [];
  let shown = 0;
  const cards = new Map();
  let open = null; // the item sheet: { item, redraw, slot, close }
  let destroyed = false;
  const heroCat = () => W.heroCats();

  // ---- title bar
  const title = fixedCat ? W.catLabel(fixedCat) : fixedHero ? W.heroInfo(fixedHero).name : t('Всё');
  const search = searchField(fixedHero ? t('Поиск по модам героя') : t('Название или герой'), S.query, (q) => { S.query = q; applyFilter(); });
  const addOwn = h('button', { class: 'btn no-drag', type: 'button', title: t('Добавить свой .zip или .vpk в этот раздел') }, icon('plus', 15), t('Свой файл'));
  const pickFiles = () => call('pickFiles', fixedCat ?? (fixedHero ? 'heroes' : null));
  addOwn.addEventListener('click', pickFiles);
  let portrait = null;
  if (fixedHero) {
    const src = safeSrc(W.heroInfo(fixedHero).image);
    if (src) {
      portrait = h('span', { class: 'title-hero' });
      portrait.append(picture(src, null, portrait));
    }
  }
  const sub = W.titleBar({ title, backName: fixedHero ? t('Герои') : t('Гардероб'), actions: [search.el, addOwn], before: portrait });

  // ---- content
  const desc = fixedCat ? W.info(fixedCat)?.desc : null;
  const catBar = h('div', { class: 'cat-bar' });
  const tools = h('div', { class: 'cat-tools' });
  const grid = h('div', { class: 'grid' });
  const sentinel = h('div', { class: 'sentinel' });
  const emptyText = h('p');
  const empty = h('div', { class: 'empty', hidden: true },
    h('div', { class: 'empty-art small' }, icon('search', 30)),
    h('div', { class: 'empty-title' }, t('Ничего нет')),
    emptyText,
    h('div', { class: 'empty-actions' }, h('button', { class: 'btn', type: 'button', onclick: pickFiles }, icon('plus', 15), t('Добавить свой файл'))));
  const credit = h('div', { class: 'credit muted' },
    t('Новые моды — из открытого каталога '),
    h('a', { href: CATALOG_REPOSITORY, onclick: (e) => { e.preventDefault(); call('openExternal', CATALOG_REPOSITORY); } }, 'Velquin'),
    ' (', 'Yarrowind', t(' и сообщество), проверяются по контрольной сумме.'));
  content.append(desc ? h('div', { class: 'section-desc' }, desc) : null,
    h('div', { class: 'cat-head' }, catBar, tools), grid, sentinel, empty, credit);

  // ---- the tools row: hero picker, ownership, sort
  const heroPick = !fixedHero && (!fixedCat || heroCat().includes(fixedCat))
    ? h('button', { class: 'chip hero-pick', type: 'button', 'data-popover-anchor': '' }) : null;
  const ownership = segmented([
    { value: 'all', label: t('Все') }, { value: 'owned', label: t('Скачанные') },
    { value: 'new', label: t('Новые') }, { value: 'fav', label: t('Избранное') },
  ], S.owned, (v) => { S.owned = v; applyFilter(); });
  const sortBtn = h('button', { class: 'icon-btn', type: 'button', title: t('Сортировка'), 'data-popover-anchor': '' }, icon('sort', 17));
  sortBtn.addEventListener('click', () => {
    const opts = [['default', t('Сначала надетые')], ['date', t('Сначала новые')], ['name', t('По названию')]];
    popover(sortBtn, h('div', { class: 'menu-list sort-menu' }, opts.map(([value, label]) =>
      h('button', { class: 'menu-item' + (S.sort === value ? ' active' : ''), type: 'button', dataset: { sort: value },
        onclick: () => { closePopover(); S.sort = value; applyFilter(); } },
      S.sort === value ? icon('check', 14) : h('span', { class: 'icon-space' }), label))), { width: 220, align: 'right' });
  });
  tools.append(heroPick, ownership, h('div', { class: 'spacer' }), sortBtn);

  function drawHeroPick() {
    if (!heroPick) return;
    heroPick.classList.toggle('active', !!S.hero);
    if (!S.hero) {
      heroPick.replaceChildren(icon('profiles', 14), t('Герой'), icon('chevronDown', 13));
      return;
    }
    const info = W.heroInfo(S.hero);
    const face = picture(info.image, 'hero-pick-img', null);
    const clear = h('span', { class: 'hero-clear', title: t('Сбросить героя'), role: 'button' }, icon('x', 12));
    clear.addEventListener('click', (e) => {
      e.stopPropagation();
      S.hero = null;
      drawHeroPick();
      applyFilter();
    });
    heroPick.replaceChildren(face, info.name, clear);
  }
  heroPick?.addEventListener('click', () => {
    const counts = new Map();
    for (const item of base()) for (const id of new Set(item.heroes || [])) counts.set(id, (counts.get(id) || 0) + 1);
    const heroes = [...counts].map(([id, count]) => ({ ...W.heroInfo(id), id, count }))
      .sort((a, b) => String(a.name).localeCompare(String(b.name)));
    const input = h('input', { class: 'field small pop-search', type: 'text', placeholder: t('Найти героя'), spellcheck: 'false' });
    const tiles = h('div', { class: 'hero-tiles' });
    const choose = (id) => {
      closePopover();
      S.hero = id;
      drawHeroPick();
      applyFilter();
      content.scrollTop = 0;
    };
    const drawTiles = () => {
      const q = input.value.trim().toLowerCase();
      tiles.replaceChildren(...heroes.filter((x) => String(x.name).toLowerCase().includes(q)).map((x) => {
        const tile = h('button', { class: 'hero-tile' + (S.hero === x.id ? ' active' : ''), type: 'button',
          title: x.name + ' — ' + plural(x.count, 'мод', 'мода', 'модов'), dataset: { hero: x.id } });
        const face = h('span', { class: 'hero-tile-img' });
        face.append(picture(x.image, null, face));
        tile.append(face, h('span', { class: 'hero-tile-name' }, x.name), h('span', { class: 'chip-count' }, String(x.count)));
        tile.addEventListener('click', () => choose(x.id));
        return tile;
      }));
    };
    input.addEventListener('input', drawTiles);
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') tiles.querySelector('.hero-tile')?.click(); });
    const all = h('button', { class: 'btn small', type: 'button', onclick: () => choose(null) }, t('Все герои'));
    drawTiles();
    popover(heroPick, h('div', { class: 'hero-pop' }, h('div', { class: 'hero-pop-head' }, input, all), tiles), { width: 520 });
    setTimeout(() => input.focus(), 30);
  });

  // ---- items
  const base = () => {
    const all = W.allItems();
    if (fixedCat) return all.filter((i) => i.cat === fixedCat);
    if (fixedHero) return all.filter((i) => (i.heroes || []).includes(fixedHero));
    return all;
  };
  const ownedMod = (item, installed) => {
    for (const v of item.variants || []) {
      const m = installed.get(v.key);
      if (m) return m;
    }
    return null;
  };
  const shownVariant = (item, installed) => {
    const vs = item.variants || [];
    const chosen = chosenVariant.get(item.id);
    return vs.find((v) => v.key === chosen) || vs.find((v) => installed.has(v.key)) || vs[0];
  };

  // ---- category bar
  function drawBar() {
    catBar.hidden = !!fixedCat;
    if (fixedCat) return;
    const counts = new Map();
    const items = base();
    for (const i of items) counts.set(i.cat, (counts.get(i.cat) || 0) + 1);
    const ordered = [...counts].sort((a, b) => b[1] - a[1]);
    const limit = fixedHero ? 6 : 5;
    const top = ordered.slice(0, limit);
    if (S.cat !== 'all' && !top.some(([c]) => c === S.cat)) top.push([S.cat, counts.get(S.cat) || 0]);
    const chip = (key, label, count) => h('button', { class: 'chip' + (S.cat === key ? ' active' : ''), type: 'button', dataset: { cat: key },
      onclick: () => { S.cat = key; drawBar(); applyFilter(); } }, label, h('span', { class: 'chip-count' }, String(count)));
    const chips = [chip('all', t('Все'), items.length), ...top.map(([c, n]) => chip(c, W.catLabel(c), n))];
    if (ordered.length > limit) {
      const more = h('button', { class: 'chip ghost', type: 'button', 'data-popover-anchor': '' },
        t('Ещё'), h('span', { class: 'chip-count' }, String(ordered.length - limit)), icon('chevronDown', 13));
      more.addEventListener('click', () => {
        const list = [...ordered].sort((a, b) => W.catLabel(a[0]).localeCompare(W.catLabel(b[0])));
        popover(more, h('div', { class: 'cat-pop' }, h('div', { class: 'group-title' }, t('Категории')),
          h('div', { class: 'chips' }, list.map(([c, n]) => h('button', { class: 'chip' + (S.cat === c ? ' active' : ''), type: 'button', dataset: { cat: c },
            onclick: () => { closePopover(); S.cat = c; drawBar(); applyFilter(); } }, W.catLabel(c), h('span', { class: 'chip-count' }, String(n)))))),
        { width: 440 });
      });
      chips.push(more);
    }
    catBar.replaceChildren(...chips);
  }

  // ---- filter and sort
  function applyFilter() {
    if (destroyed) return;
    const installed = W.installed();
    const favs = W.favorites();
    const items = base();
    const recent = new Set(W.data?.recent || []);
    const heroName = (id) => W.heroInfo(id).name;
    filtered = items.filter((item) => {
      if (S.cat !== 'all' && item.cat !== S.cat) return false;
      if (S.hero && !(item.heroes || []).includes(S.hero)) return false;
      const own = ownedMod(item, installed);
      if (S.owned === 'owned' && !own) return false;
      if (S.owned === 'new' && own) return false;
      if (S.owned === 'fav' && !favs.has(item.id)) return false;
      if (S.query) {
        const text = [item.name, item.group || '', W.catLabel(item.cat), ...(item.heroes || []).map(heroName)].join(' ').toLowerCase();
        if (!text.includes(S.query)) return false;
      }
      return true;
    });
    if (S.sort === 'default') {
      const rank = (item) => {
        const m = ownedMod(item, installed);
        return m ? (m.enabled ? 0 : 1) : 2;
      };
      filtered = filtered.map((item, i) => [rank(item), i, item]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map((x) => x[2]);
    } else if (S.sort === 'date') {
      const isRecent = (item) => (recent.has(`${item.cat}|${item.name}`) ? 0 : 1);
      filtered = [...filtered].sort((a, b) => isRecent(a) - isRecent(b) || (b.date || 0) - (a.date || 0));
    } else {
      filtered = [...filtered].sort((a, b) => String(a.name).localeCompare(String(b.name)));
    }
    grid.replaceChildren();
    cards.clear();
    shown = 0;
    renderMore();

    let owned = 0, worn = 0;
    for (const item of items) {
      const m = ownedMod(item, installed);
      if (m) owned++;
      if (m?.enabled) worn++;
    }
    sub.textContent = t('{0} · {1} скачано · {2} надето', plural(items.length, 'мод', 'мода', 'модов'), owned, worn);

    empty.hidden = filtered.length > 0;
    if (!filtered.length) {
      emptyText.textContent = W.data?.failed && !items.length ? t('Каталог недоступен — проверь интернет.')
        : S.owned === 'owned' ? t('Здесь пока ничего не скачано.') : t('Попробуй другое название или фильтр.');
    }
  }

  function renderMore() {
    if (shown >= filtered.length) return;
    const next = filtered.slice(shown, shown + PAGE);
    shown += next.length;
    const installed = W.installed();
    grid.append(...next.map((item) => buildCard(item, installed)));
  }

  // ---- media block
  function media(variant, big) {
    const el = h('div', { class: 'media' + (big ? ' big' : '') }, h('div', { class: 'media-fallback' }, icon('image', big ? 40 : 26)));
    const src = safeSrc(variant?.preview);
    if (!src) return el;
    if (variant.video) {
      const video = h('video', { muted: true, loop: true, playsinline: true, preload: 'metadata' });
      video.muted = true;
      video.addEventListener('loadeddata', () => el.classList.add('loaded'));
      video.addEventListener('error', () => video.remove());
      video.src = src;
      if (big) {
        video.autoplay = true;
        video.play?.().catch(() => {});
      } else {
        el.addEventListener('mouseenter', () => video.play?.().catch(() => {}));
        el.addEventListener('mouseleave', () => video.pause?.());
      }
      el.append(video);
    } else {
      el.append(picture(src, null, el));
    }
    return el;
  }

  // ---- actions
  function putOn(mod, on) {
    if (on && W.builtinActive()) {
      toast(t('Сейчас включён профиль «Чистая Dota» — выбери другой профиль, чтобы надевать моды'), 'info');
      return;
    }
    call('toggle', mod.id, on);
  }

  // Builds the action into `rec.slot` when its signature changed; otherwise updates a running task's pill.
  function fillAction(rec, item, big) {
    const installed = W.installed();
    const variant = shownVariant(item, installed);
    const st = actionState(item, variant, installed, store.tasks);
    const sig = [st.state, variant.key, st.task?.id ?? '', st.mod?.id ?? ''].join('|');
    if (sig === rec.sig) {
      rec.progress?.(st.task);
      return st;
    }
    rec.sig = sig;
    rec.progress = null;
    const size = big ? '' : ' small';
    const stop = (fn) => (e) => { e.stopPropagation(); fn(); };
    // A download or an update is asked for once: the button waits for the answer (the task's pill
    // usually replaces it first), and a refusal leaves it usable again.
    const once = (method, arg) => (e) => {
      e.stopPropagation();
      const b = e.currentTarget;
      if (b.disabled) return;
      b.disabled = true;
      call(method, arg).finally(() => { b.disabled = false; });
    };
    let el;
    if (st.state === 'task') {
      const fill = h('div', { class: 'pill-fill' });
      const bar = h('div', { class: 'pill-bar' }, fill);
      const text = h('span', { class: 'pill-text' });
      const cancel = h('button', { class: 'icon-btn small', type: 'button', title: t('Отменить загрузку') }, icon('x', 13));
      const taskId = st.task.id;
      cancel.addEventListener('click', stop(() => {
        if (cancel.disabled) return;
        cancel.disabled = true;
        text.textContent = '…';
        call('cancelTask', taskId);
      }));
      el = h('div', { class: 'progress-pill' + (big ? ' big' : ''), onclick: (e) => e.stopPropagation() }, bar, text, cancel);
      rec.progress = (task) => {
        if (cancel.disabled || !task) return;
        const p = task.progress;
        const unknown = p === null || p === undefined;
        bar.classList.toggle('indeterminate', unknown);
        fill.style.width = (unknown ? 0 : Math.round(p * 100)) + '%';
        const s = unknown ? t('Ставлю…') : Math.round(p * 100) + '%';
        if (text.textContent !== s) text.textContent = s;
      };
      rec.progress(st.task);
    } else if (st.state === 'update') {
      el = h('button', { class: 'btn primary' + size, type: 'button', onclick: once('updateMod', st.mod.id) }, icon('sparkles', 15), t('Обновить'));
    } else if (st.state === 'worn') {
      const label = h('span', null, t('Надето'));
      el = h('button', { class: 'btn worn-btn' + size, type: 'button', title: t('Снять мод'), onclick: stop(() => putOn(st.mod, false)) }, icon('check', 15), label);
      el.addEventListener('mouseenter', () => { label.textContent = t('Снять'); });
      el.addEventListener('mouseleave', () => { label.textContent = t('Надето'); });
    } else if (st.state === 'owned') {
      el = h('button', { class: 'btn tinted' + size, type: 'button', onclick: stop(() => putOn(st.mod, true)) }, icon('sparkles', 15), t('Надеть'));
    } else if (st.state === 'gone') {
      el = h('span', { class: 'muted' }, '—');
    } else {
      el = h('button', { class: 'btn primary' + size, type: 'button', onclick: once('catalogInstall', variant.key) }, icon('download', 15), t('Скачать'));
    }
    rec.slot.replaceChildren(el);
    return st;
  }

  // Badge and classes follow the state; during a task the look stays as it was.
  function applyLook(rec, st) {
    if (st.state === 'task') return;
    const look = st.state + (st.mod ? (st.mod.enabled ? ':on' : ':off') : '');
    if (look === rec.look) return;
    rec.look = look;
    const worn = st.state === 'worn' || (st.state === 'update' && st.mod.enabled);
    const owned = st.state === 'owned' || (st.state === 'update' && !st.mod.enabled);
    rec.el.classList.toggle('is-worn', worn);
    rec.el.classList.toggle('is-owned', st.state === 'owned');
    rec.badge.replaceChildren(worn ? h('span', { class: 'ccard-badge worn' }, icon('check', 11), t('Надето'))
      : owned ? h('span', { class: 'ccard-badge owned' }, icon('download', 11), t('Скачано')) : null);
  }

  function variantButtons(item, big, onChoose) {
    const vs = item.variants || [];
    if (vs.length < 2) return null;
    const installed = W.installed();
    const cur = shownVariant(item, installed);
    return h('div', { class: 'variants' + (big ? ' big' : '') }, vs.map((v, n) => {
      const label = v.label || null;
      const b = h('button', { class: 'variant' + (v === cur ? ' active' : '') + (installed.has(v.key) ? ' have' : ''), type: 'button',
        title: label ?? t('Вариант {0}', n + 1) }, label ?? String(n + 1));
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        chosenVariant.set(item.id, v.key);
        onChoose();
      });
      return b;
    }));
  }

  function chooseVariant(item) {
    const rec = cards.get(item.id);
    if (rec) {
      const fresh = buildCard(item, W.installed());
      rec.el.replaceWith(fresh);
    }
    if (open && open.item.id === item.id) open.redraw();
  }

  function buildCard(item, installed) {
    const variant = shownVariant(item, installed);
    const el = h('div', { class: 'ccard', tabindex: '0', dataset: { id: item.id } });
    const badge = h('div', { class: 'ccard-badge-slot' });
    const slot = h('div', { class: 'ccard-actions' });
    const rec = { el, item, slot, badge, sig: null, progress: null, look: null };
    let fav = null;
    if (!item.local) {
      const on = W.favorites().has(item.id);
      fav = h('button', { class: 'fav-btn' + (on ? ' on' : ''), type: 'button', title: on ? t('Убрать из избранного') : t('В избранное') }, icon('heart', 16));
      fav.addEventListener('click', (e) => { e.stopPropagation(); W.toggleFav(item, fav); });
    }
    const subParts = [fixedCat ? null : W.catLabel(item.cat), item.group, item.local ? t('свой файл') : null].filter(Boolean);
    el.append(media(variant, false), badge, fav,
      h('div', { class: 'ccard-body' },
        h('div', { class: 'ccard-title', title: item.name }, item.name),
        subParts.length ? h('div', { class: 'ccard-sub' }, subParts.join(' · ')) : null,
        variantButtons(item, false, () => chooseVariant(item)),
        slot));
    el.addEventListener('click', () => openSheet(item));
    el.addEventListener('keydown', (e) => { if (e.key === 'Enter' && e.target === el) openSheet(item); });
    applyLook(rec, fillAction(rec, item, false));
    cards.set(item.id, rec);
    return el;
  }

  function refreshAll() {
    for (const rec of cards.values()) applyLook(rec, fillAction(rec, rec.item, false));
    if (open) fillAction(open.rec, open.item, true);
  }

  // ---- item sheet
  function openSheet(item) {
    const panel = h('div', { class: 'item-sheet' });
    const rec = { slot: h('div', { class: 'sheet-action' }), sig: null, progress: null };
    let s = null;
    const state = { item, rec, redraw: draw, close: () => s?.close() };
    function draw() {
      rec.sig = null;
      rec.progress = null;
      const installed = W.installed();
      const variant = shownVariant(item, installed);
      const meta = [W.catLabel(item.cat), item.group, item.local ? t('свой файл') : null,
        !item.local && item.date ? t('добавлен {0}', new Date(item.date * 1000).toLocaleDateString(locale(), { day: 'numeric', month: 'long', year: 'numeric' })) : null]
        .filter(Boolean).join(' · ');
      const heroes = item.heroes || [], tags = item.tags || [];
      const chips = heroes.length || tags.length ? h('div', { class: 'chips item-chips' },
        heroes.map((id) => {
          const info = W.heroInfo(id);
          const face = h('span', { class: 'chip-face' });
          face.append(picture(info.image, null, face));
          return h('button', { class: 'chip static clickable', type: 'button', dataset: { hero: id },
            onclick: () => { s.close(); W.go({ view: 'hero', hero: id }); } }, face, info.name);
        }),
        tags.map((k) => h('span', { class: 'chip static' }, tagLabel(k)))) : null;
      const side = item.local
        ? h('button', { class: 'btn', type: 'button', onclick: () => { s.close(); navigate('mods'); } }, icon('mods', 16), t('Мои моды'))
        : h('button', { class: 'btn', type: 'button', onclick: () => call('openExternal', CATALOG_SITE + '?category=' + encodeURIComponent(item.cat)) }, icon('globe', 16), t('На сайте'));
      panel.replaceChildren(
        media(variant, true),
        h('button', { class: 'icon-btn floating', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18)),
        h('div', { class: 'item-body' },
          h('h2', null, item.name),
          h('div', { class: 'muted item-meta' }, meta),
          chips,
          variantButtons(item, true, () => chooseVariant(item)),
          item.priority ? h('div', { class: 'note' }, icon('layers', 14), t('Такие моды ставятся наверх списка — они должны перекрывать другие.')) : null,
          h('div', { class: 'actions' }, side, h('div', { class: 'spacer' }), rec.slot)));
      fillAction(rec, item, true);
    }
    draw();
    s = sheet(panel, { wide: true, onClose: () => { if (open === state) open = null; } });
    s.el.classList.add('flush');
    open = state;
  }

  // ---- live updates
  const onTasks = () => { if (!destroyed) refreshAll(); };
  taskListeners.add(onTasks);
  const libSig = () => W.mods().map((m) => [m.id, m.enabled ? 1 : 0, m.catalogKey ?? '', m.updatable ? 1 : 0].join(':')).join('|');
  let sig = libSig();
  let count = W.mods().length;
  let timer = null;
  const offStore = store.subscribe(() => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (destroyed) return;
      const s = libSig();
      if (s === sig) return;
      sig = s;
      const n = W.mods().length;
      if (n !== count || S.owned !== 'all') {
        count = n;
        drawBar();
        applyFilter();
      } else refreshAll();
    }, 60);
  });
  // The observer's report may be older than the grid (cards added meanwhile), so the distance is
  // measured again; watching afresh after each batch reports a sentinel that is still near.
  const near = () => sentinel.getBoundingClientRect().top - content.getBoundingClientRect().bottom < 600;
  const observer = new IntersectionObserver((entries) => {
    if (!entries.some((e) => e.isIntersecting) || !near()) return;
    renderMore();
    observer.unobserve(sentinel);
    observer.observe(sentinel);
  }, { root: content, rootMargin: '600px' });
  observer.observe(sentinel);

  drawHeroPick();
  drawBar();
  applyFilter();
  if (S.query) {
    setTimeout(() => {
      if (destroyed) return;
      search.input.focus();
      const n = search.input.value.length;
      search.input.setSelectionRange(n, n);
    }, 30);
  }
  if (!W.data) {
    empty.hidden = false;
    emptyText.textContent = '';
    W.loadCatalog(false).then(() => {
      if (!W.isRoute(route) || destroyed) return;
      // A hero's name may only be known from the catalog.
      if (fixedHero) sub.heading.textContent = W.heroInfo(fixedHero).name;
      drawBar();
      applyFilter();
    });
  }

  return {
    destroy() {
      destroyed = true;
      observer.disconnect();
      taskListeners.delete(onTasks);
      offStore();
      clearTimeout(timer);
      open?.close();
    },
  };
}
