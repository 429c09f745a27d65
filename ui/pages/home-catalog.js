// The home page's newest catalog mods, loaded once per visit; each opens its category in the wardrobe.
import { h, t, fill } from '../ui.js';
import { picture } from './home-pictures.js';

const NEW_SHOWN = 8;

// Recent entries first, then newest by date; the sort is stable, so ties keep the catalog's order.
export function newestOf(answer, count = NEW_SHOWN) {
  const recent = new Set(Array.isArray(answer?.recent) ? answer.recent.map(String) : []);
  const dateOf = (it) => {
    const n = Number(it.date);
    return Number.isFinite(n) ? n : 0;
  };
  return answer.items
    .filter((it) => it && typeof it === 'object')
    .map((it) => ({ it, recent: recent.has(`${it.cat}|${it.name}`) ? 1 : 0, date: dateOf(it) }))
    .sort((a, b) => b.recent - a.recent || b.date - a.date)
    .slice(0, count)
    .map((x) => x.it);
}

// `answered(state)` hears whether the catalog answered: 'ok', or 'down' (no answer, not ok, or only the
// saved copy); `gone`: whether the page has been left.
export function newestSection({ store, call, navigate, gone, answered }) {
  const list = h('div', { class: 'home-new' }, h('div', { class: 'home-loading muted' }, t('Загружаю каталог…')));

  function item(it) {
    const first = Array.isArray(it.variants) ? it.variants[0] : null;
    const cats = store.view?.categories || {};
    const cat = String(it.cat ?? '');
    const label = Object.hasOwn(cats, cat) && cats[cat] ? String(cats[cat]) : cat;
    const name = String(it.name ?? '');
    return h(
      'button',
      { class: 'home-new-item', type: 'button', onclick: () => navigate('wardrobe', 'cat=' + cat) },
      picture('home-new-pic', first && !first.video ? first.preview : null),
      h('b', { class: 'home-new-name', title: name }, name),
      h('span', { class: 'home-new-cat muted' }, label),
    );
  }

  async function load() {
    const a = await call('catalogLoad', false);
    if (gone()) return;
    answered(a && a.ok && !a.offline ? 'ok' : 'down');
    if (!a || !a.ok || !Array.isArray(a.items) || !a.items.length) {
      fill(list, h('div', { class: 'home-empty muted' }, t('Каталог сейчас недоступен.')));
      return;
    }
    fill(list, newestOf(a).map(item));
  }

  return { nodes: [h('div', { class: 'group-title' }, t('Новое в каталоге')), list], load };
}
