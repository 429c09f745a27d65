// The wardrobe's heroes grid: every hero with mods in the catalog or the library, the worn ones first,
// with a search by name.
import { h, icon, put, fill, t, plural } from '../ui.js';
import { picture, searchField } from './wardrobe-parts.js';

export function heroesView(W) {
  const { content, store } = W.ctx;
  const route = W.route;
  let query = '';
  const search = searchField(t('Найти героя'), '', (q) => {
    query = q;
    draw();
  });
  const sub = W.titleBar({ title: t('Герои'), backName: t('Гардероб'), actions: [search.el] });
  const grid = h('div', { class: 'hero-grid' });
  put(content, grid);

  function draw() {
    const list = heroStats(W)
      .filter((x) => String(x.name).toLowerCase().includes(query))
      .sort((a, b) => b.worn - a.worn || String(a.name).localeCompare(String(b.name)));
    sub.textContent = plural(list.length, 'герой', 'героя', 'героев');
    if (!list.length) {
      fill(grid, h('div', { class: 'empty' }, h('div', { class: 'empty-title' }, t('Никого не нашлось'))));
      return;
    }
    fill(
      grid,
      list.map((x) => heroCard(W, x)),
    );
  }

  const libSig = () =>
    W.mods()
      .map((m) => `${m.id}:${m.enabled ? 1 : 0}`)
      .join('|');
  let sig = libSig();
  draw();
  W.loadCatalog(false).then(() => {
    if (W.isRoute(route)) draw();
  });
  const off = store.subscribe(() => {
    const s = libSig();
    if (s === sig) return;
    sig = s;
    draw();
  });
  return { destroy: off };
}

// Per hero: the items of the hero sections (and own files) that show the hero, and the library's mods
// for the hero, owned and worn.
function heroStats(W) {
  const heroCats = W.heroCats();
  const stats = new Map();
  const stat = (id) => {
    if (!stats.has(id)) stats.set(id, { total: 0, owned: 0, worn: 0 });
    return stats.get(id);
  };
  for (const item of W.allItems()) {
    if (!item.local && !heroCats.includes(item.cat)) continue;
    for (const id of new Set(item.heroes || [])) stat(id).total++;
  }
  for (const m of W.mods()) {
    for (const id of new Set((m.heroes || []).map((x) => x.id))) {
      const s = stat(id);
      s.owned++;
      if (m.enabled) s.worn++;
    }
  }
  return [...stats].filter(([, s]) => s.total || s.owned || s.worn).map(([id, s]) => ({ ...W.heroInfo(id), id, ...s }));
}

function heroCard(W, x) {
  const card = h('button', {
    class: 'hero-card' + (x.worn > 0 ? ' worn' : ''),
    type: 'button',
    title: x.name,
    dataset: { hero: x.id },
  });
  const portrait = h('div', { class: 'hero-portrait' });
  put(portrait, picture(x.image, null, portrait));
  put(
    card,
    portrait,
    x.worn > 0 ? h('div', { class: 'tile-worn small' }, icon('check', 10), t('надето')) : null,
    h('div', { class: 'hero-name' }, x.name),
    h('div', { class: 'hero-count' }, plural(x.total, 'мод', 'мода', 'модов')),
  );
  card.addEventListener('click', () => W.go({ view: 'hero', hero: x.id }));
  return card;
}
