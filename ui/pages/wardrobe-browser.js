// The wardrobe's list: one section, one hero or everything, as cards that grow while the user scrolls
// (wardrobe-grid.js), with category chips (wardrobe-cat-bar.js), a hero picker, an ownership filter and
// three sort orders (wardrobe-tools.js), and a search; a card opens the item's sheet (wardrobe-item.js).
// Cards and sheet follow the library in the view and the running tasks of the frame.
import { h, icon, put, t, plural } from '../ui.js';
import { safeSrc, picture, searchField } from './wardrobe-parts.js';
import { variantChoice } from './wardrobe-variants.js';
import { cardGrid } from './wardrobe-grid.js';
import { itemSheet } from './wardrobe-item.js';
import { catBar } from './wardrobe-cat-bar.js';
import { toolsRow } from './wardrobe-tools.js';

const CATALOG_REPOSITORY = 'https://github.com/velquin-community/velquin';

export function browserView(W) {
  const { content, store, call, taskListeners } = W.ctx;
  const route = W.route;
  const fixedCat = route.view === 'cat' ? route.cat : null;
  const fixedHero = route.view === 'hero' ? route.hero : null;
  const S = { cat: 'all', hero: null, owned: route.owned || 'all', sort: 'default', query: route.query || '' };
  let destroyed = false;
  const base = () => {
    const all = W.allItems();
    if (fixedCat) return all.filter((i) => i.cat === fixedCat);
    if (fixedHero) return all.filter((i) => (i.heroes || []).includes(fixedHero));
    return all;
  };

  // ---- title bar
  const title = fixedCat ? W.catLabel(fixedCat) : fixedHero ? W.heroInfo(fixedHero).name : t('Всё');
  const search = searchField(fixedHero ? t('Поиск по модам героя') : t('Название или герой'), S.query, (q) => {
    S.query = q;
    applyFilter();
  });
  const pickFiles = () => call('pickFiles', fixedCat ?? (fixedHero ? 'heroes' : null));
  const addOwn = h(
    'button',
    { class: 'btn no-drag', type: 'button', title: t('Добавить свой .zip или .vpk в этот раздел') },
    icon('plus', 15),
    t('Свой файл'),
  );
  addOwn.addEventListener('click', pickFiles);
  const sub = W.titleBar({
    title,
    backName: fixedHero ? t('Герои') : t('Гардероб'),
    actions: [search.el, addOwn],
    before: heroPortrait(W, fixedHero),
  });

  // ---- content
  const variants = variantChoice(W);
  const chooseVariant = (item) => {
    grid.rebuild(item);
    details.redraw(item);
  };
  const details = itemSheet(W, { variants, onChoose: chooseVariant });
  const grid = cardGrid(W, { variants, fixedCat, onOpen: (item) => details.open(item), onChoose: chooseVariant });
  const bar = catBar(W, S, { fixedCat, fixedHero, items: base, onChange: () => applyFilter() });
  const tools = toolsRow(W, S, { fixedCat, fixedHero, items: base, onChange: () => applyFilter() });
  const sentinel = h('div', { class: 'sentinel' });
  const empty = emptyState(pickFiles);
  const desc = fixedCat ? W.info(fixedCat)?.desc : null;
  put(
    content,
    desc ? h('div', { class: 'section-desc' }, desc) : null,
    h('div', { class: 'cat-head' }, bar.el, tools.el),
    grid.el,
    sentinel,
    empty.el,
    credit(call),
  );

  function applyFilter() {
    if (destroyed) return;
    const installed = W.installed();
    const items = base();
    const shown = select(W, S, items, installed);
    grid.show(shown);

    let owned = 0,
      worn = 0;
    for (const item of items) {
      const m = ownedMod(item, installed);
      if (m) owned++;
      if (m?.enabled) worn++;
    }
    sub.textContent = t('{0} · {1} скачано · {2} надето', plural(items.length, 'мод', 'мода', 'модов'), owned, worn);

    empty.el.hidden = shown.length > 0;
    if (!shown.length) {
      empty.text.textContent =
        W.data?.failed && !items.length
          ? t('Каталог недоступен — проверь интернет.')
          : S.owned === 'owned'
            ? t('Здесь пока ничего не скачано.')
            : t('Попробуй другое название или фильтр.');
    }
  }
  const refreshAll = () => {
    grid.refresh();
    details.refresh();
  };

  // ---- live updates
  const onTasks = () => {
    if (!destroyed) refreshAll();
  };
  taskListeners.add(onTasks);
  const libSig = () =>
    W.mods()
      .map((m) => [m.id, m.enabled ? 1 : 0, m.catalogKey ?? '', m.updatable ? 1 : 0].join(':'))
      .join('|');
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
        bar.draw();
        applyFilter();
      } else refreshAll();
    }, 60);
  });
  // The observer's report may be older than the grid (cards added meanwhile), so the distance is
  // measured again; watching afresh after each batch reports a sentinel that is still near.
  const near = () => sentinel.getBoundingClientRect().top - content.getBoundingClientRect().bottom < 600;
  const observer = new IntersectionObserver(
    (entries) => {
      if (!entries.some((e) => e.isIntersecting) || !near()) return;
      grid.more();
      observer.unobserve(sentinel);
      observer.observe(sentinel);
    },
    { root: content, rootMargin: '600px' },
  );
  observer.observe(sentinel);

  tools.drawHeroPick();
  bar.draw();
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
    empty.el.hidden = false;
    empty.text.textContent = '';
    W.loadCatalog(false).then(() => {
      if (!W.isRoute(route) || destroyed) return;
      // A hero's name may only be known from the catalog.
      if (fixedHero) sub.heading.textContent = W.heroInfo(fixedHero).name;
      bar.draw();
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
      details.close();
    },
  };
}

// The hero's portrait before the title, in a hero's list.
function heroPortrait(W, hero) {
  const src = hero ? safeSrc(W.heroInfo(hero).image) : null;
  if (!src) return null;
  const portrait = h('span', { class: 'title-hero' });
  return put(portrait, picture(src, null, portrait));
}

function emptyState(pickFiles) {
  const text = h('p');
  const el = h(
    'div',
    { class: 'empty', hidden: true },
    h('div', { class: 'empty-art small' }, icon('search', 30)),
    h('div', { class: 'empty-title' }, t('Ничего нет')),
    text,
    h(
      'div',
      { class: 'empty-actions' },
      h('button', { class: 'btn', type: 'button', onclick: pickFiles }, icon('plus', 15), t('Добавить свой файл')),
    ),
  );
  return { el, text };
}

function credit(call) {
  return h(
    'div',
    { class: 'credit muted' },
    t('Новые моды — из открытого каталога '),
    h(
      'a',
      {
        href: CATALOG_REPOSITORY,
        onclick: (e) => {
          e.preventDefault();
          call('openExternal', CATALOG_REPOSITORY);
        },
      },
      'Velquin',
    ),
    ' (',
    'Yarrowind',
    t(' и сообщество), проверяются по контрольной сумме.'),
  );
}

const ownedMod = (item, installed) => {
  for (const v of item.variants || []) {
    const m = installed.get(v.key);
    if (m) return m;
  }
  return null;
};

// The list's items that pass the filter, in the chosen order.
function select(W, S, items, installed) {
  const favs = W.favorites();
  const recent = new Set(W.data?.recent || []);
  const heroName = (id) => W.heroInfo(id).name;
  const filtered = items.filter((item) => {
    if (S.cat !== 'all' && item.cat !== S.cat) return false;
    if (S.hero && !(item.heroes || []).includes(S.hero)) return false;
    const own = ownedMod(item, installed);
    if (S.owned === 'owned' && !own) return false;
    if (S.owned === 'new' && own) return false;
    if (S.owned === 'fav' && !favs.has(item.id)) return false;
    if (S.query) {
      const text = [item.name, item.group || '', W.catLabel(item.cat), ...(item.heroes || []).map(heroName)]
        .join(' ')
        .toLowerCase();
      if (!text.includes(S.query)) return false;
    }
    return true;
  });
  if (S.sort === 'default') {
    const rank = (item) => {
      const m = ownedMod(item, installed);
      return m ? (m.enabled ? 0 : 1) : 2;
    };
    return filtered
      .map((item, i) => [rank(item), i, item])
      .sort((a, b) => a[0] - b[0] || a[1] - b[1])
      .map((x) => x[2]);
  }
  if (S.sort === 'date') {
    const isRecent = (item) => (recent.has(`${item.cat}|${item.name}`) ? 0 : 1);
    return [...filtered].sort((a, b) => isRecent(a) - isRecent(b) || (b.date || 0) - (a.date || 0));
  }
  return [...filtered].sort((a, b) => String(a.name).localeCompare(String(b.name)));
}
