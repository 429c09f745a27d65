// The wardrobe's shared data, read by all of its views: the catalog, the library and the catalog merged
// into one list of items, the installed map, heroes and favourites. Everything hangs on the object `W`
// the views receive; the router adds its own members (wardrobe.js).
import { t } from '../ui.js';

export function wardrobeModel(ctx) {
  const W = {
    ctx,
    data: null,
    loading: null,
    route: { view: 'home' },
    history: [],
    current: null,
    destroyed: false,
    favs: null,
  };
  libraryReaders(W);
  catalogReaders(W);
  favourites(W);
  return W;
}

// What the view of the back end says: the library, the section names and the active profile.
function libraryReaders(W) {
  const view = () => W.ctx.store.view || {};
  W.view = view;
  W.mods = () => view().mods || [];
  W.catLabel = (key) => {
    const c = view().categories || {};
    return Object.hasOwn(c, key) && c[key] ? c[key] : key;
  };
  W.heroCats = () => view().wardrobe?.heroCats || [];
  W.info = (key) => {
    const info = view().wardrobe?.info || {};
    return Object.hasOwn(info, key) ? info[key] : null;
  };
  W.installed = () => {
    const map = new Map();
    for (const m of W.mods()) {
      map.set('lib:' + m.id, m);
      if (m.catalogKey) map.set(m.catalogKey, m);
    }
    return map;
  };
  W.builtinActive = () => {
    const v = view();
    return !!(v.profiles || []).find((p) => p.id === v.activeProfile)?.builtin;
  };
}

function catalogReaders(W) {
  W.loadCatalog = (force) => {
    if (W.loading && !force) return W.loading;
    W.loading = (async () => {
      const answer = await W.ctx.call('catalogLoad', !!force);
      if (W.destroyed) return W.data;
      if (answer && answer.ok) {
        const heroMap = new Map((answer.heroes || []).map((x) => [x.id, x]));
        W.data = {
          ...answer,
          items: answer.items || [],
          recent: answer.recent || [],
          heroes: answer.heroes || [],
          heroMap,
          offline: !!answer.offline,
        };
      } else if (!W.data) {
        W.data = {
          items: [],
          cats: [],
          recent: [],
          heroes: [],
          heroMap: new Map(),
          offline: false,
          failed: (answer && answer.error) || t('Каталог недоступен'),
        };
      }
      return W.data;
    })();
    return W.loading;
  };

  // Library mods the catalog has no item for: own files, and downloads from a catalog that could not
  // be reached or no longer lists them (shown on their own rather than not at all).
  W.catalogKeys = () => {
    if (!W.keysOf || W.keysOf.items !== W.data?.items) {
      const keys = new Set();
      for (const item of W.data?.items || []) for (const v of item.variants || []) keys.add(v.key);
      W.keysOf = { items: W.data?.items, keys };
    }
    return W.keysOf.keys;
  };
  W.isOwnItem = (m) => !m.catalogKey || !W.catalogKeys().has(m.catalogKey);

  // Own files first, then the catalog's items; heroes found inside an installed download join the item's.
  W.allItems = () => {
    const mods = W.mods();
    const out = [];
    for (const m of mods) {
      if (!W.isOwnItem(m)) continue;
      out.push({
        id: 'lib:' + m.id,
        name: m.name,
        cat: m.category,
        group: null,
        date: Math.floor((m.addedAt || 0) / 1000),
        heroes: (m.heroes || []).map((x) => x.id),
        tags: [],
        local: true,
        modId: m.id,
        variants: [{ key: 'lib:' + m.id, label: null, preview: m.image || null, video: false }],
      });
    }
    const byKey = new Map();
    for (const m of mods) if (m.catalogKey && (m.heroes || []).length) byKey.set(m.catalogKey, m);
    for (const item of W.data?.items || []) {
      let heroes = item.heroes || [];
      for (const v of item.variants || []) {
        const m = byKey.get(v.key);
        if (!m) continue;
        const extra = m.heroes.map((x) => x.id).filter((id) => !heroes.includes(id));
        if (extra.length) heroes = [...heroes, ...new Set(extra)];
      }
      out.push(heroes === item.heroes ? item : { ...item, heroes });
    }
    return out;
  };

  W.heroInfo = (id) => {
    const c = W.data?.heroMap?.get(id);
    if (c) return c;
    for (const m of W.mods()) {
      const x = (m.heroes || []).find((y) => y.id === id);
      if (x) return { id, name: x.name, image: x.image, count: 0 };
    }
    return { id, name: id, image: null, count: 0 };
  };
}

// Favourites: read from the settings once, then kept here so quick clicks build on each other.
function favourites(W) {
  W.favorites = () => {
    if (!W.favs) W.favs = new Set(Array.isArray(W.view().settings?.favorites) ? W.view().settings.favorites : []);
    return W.favs;
  };
  W.toggleFav = (item, btn) => {
    if (item.local) return;
    const favs = W.favorites();
    const on = !favs.has(item.id);
    if (on) favs.add(item.id);
    else favs.delete(item.id);
    if (btn) {
      btn.classList.toggle('on', on);
      btn.title = on ? t('Убрать из избранного') : t('В избранное');
      if (on) {
        btn.classList.remove('pop');
        void btn.offsetWidth;
        btn.classList.add('pop');
      }
    }
    W.ctx.call('updateSettings', { favorites: [...favs] });
  };
}
