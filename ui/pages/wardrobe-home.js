// The wardrobe's first view: a tile per section (everything, heroes, then the sections in their order)
// with its picture and counts, the catalog's state, the search and the random look's button.
import { h, icon, put, fill, t, plural } from '../ui.js';
import { safeSrc, picture, searchField } from './wardrobe-parts.js';
import { randomSheet } from './wardrobe-random.js';

export function homeView(W) {
  const { content, store } = W.ctx;
  const route = W.route;
  const search = searchField(t('Найти мод или героя'), '', (q) => {
    if (q) W.go({ view: 'all', query: q });
  });
  const randomBtn = h(
    'button',
    { class: 'btn no-drag random-btn', type: 'button', onclick: () => randomSheet(W) },
    icon('dice', 16),
    t('Случайный образ'),
  );
  const sub = W.titleBar({ title: t('Гардероб'), actions: [search.el, randomBtn] });
  const banners = h('div', { class: 'banners' });
  const tiles = h('div', { class: 'tiles' });
  put(content, banners, tiles);

  const libSig = () =>
    W.mods()
      .map((m) => `${m.id}:${m.enabled ? 1 : 0}:${m.category}`)
      .join('|');
  let sig = libSig();

  function draw() {
    fill(tiles, sectionTiles(W));
    const d = W.data;
    const mods = W.mods();
    sub.textContent =
      d && !d.failed
        ? t(
            '{0} в каталоге · {1}',
            plural(d.items.length, 'мод', 'мода', 'модов'),
            plural(mods.length, 'скачан', 'скачано', 'скачано'),
          )
        : t('{0} скачано', plural(mods.length, 'мод', 'мода', 'модов'));
    fill(
      banners,
      d && (d.failed || d.offline)
        ? catalogBanner(d, async (retry) => {
            retry.disabled = true;
            await W.loadCatalog(true);
            if (W.isRoute(route)) draw();
            else retry.disabled = false;
          })
        : null,
    );
  }

  const followRandom = () => randomBtn.classList.toggle('on', !!W.view().random?.enabled);
  followRandom();
  draw();
  W.loadCatalog(false).then(() => {
    if (W.isRoute(route)) draw();
  });
  const off = store.subscribe(() => {
    followRandom();
    const s = libSig();
    if (s === sig) return;
    sig = s;
    draw();
  });
  return { destroy: off };
}

// A section's picture: a worn mod's, else a catalog item's still preview, else any mod's of the section.
function pictureFor(W, cats) {
  const mods = W.mods().filter((m) => cats.includes(m.category));
  const worn = mods.find((m) => m.enabled && safeSrc(m.image));
  if (worn) return worn.image;
  for (const item of W.data?.items || []) {
    if (!cats.includes(item.cat)) continue;
    const v = (item.variants || []).find((x) => x.preview && !x.video && safeSrc(x.preview));
    if (v) return v.preview;
  }
  return mods.find((m) => safeSrc(m.image))?.image || null;
}

function counts(W, cat) {
  const mods = W.mods().filter((m) => m.category === cat);
  const items = (W.data?.items || []).filter((i) => i.cat === cat).length;
  return { total: items + mods.filter(W.isOwnItem).length, worn: mods.filter((m) => m.enabled).length };
}

function sectionTiles(W) {
  const v = W.view();
  const mods = W.mods();
  const order = v.wardrobe?.order || [];
  const heroCats = W.heroCats();
  const cats = new Set([
    ...order,
    ...heroCats,
    ...mods.map((m) => m.category),
    ...(W.data?.items || []).map((i) => i.cat),
  ]);
  let allTotal = 0;
  for (const c of cats) allTotal += counts(W, c).total;
  let heroTotal = 0;
  for (const c of heroCats) heroTotal += counts(W, c).total;
  const list = [
    tile(W, {
      key: 'all',
      special: 'all',
      title: t('Всё'),
      desc: t('Все моды с фильтрами'),
      glyph: true,
      total: allTotal,
      worn: mods.filter((m) => m.enabled).length,
    }),
    tile(W, {
      key: 'heroes',
      special: 'heroes',
      title: t('Герои'),
      desc: t('Скины и сеты по героям'),
      img: pictureFor(W, ['heroes']) || W.info('heroes')?.image,
      total: heroTotal,
      worn: mods.filter((m) => m.enabled && heroCats.includes(m.category)).length,
    }),
  ];
  for (const key of order) {
    const c = counts(W, key);
    if (c.total <= 0) continue;
    list.push(
      tile(W, {
        key,
        title: W.catLabel(key),
        desc: W.info(key)?.desc || '',
        img: pictureFor(W, [key]) || W.info(key)?.image,
        total: c.total,
        worn: c.worn,
      }),
    );
  }
  return list;
}

function tile(W, { key, special, title, desc, img, glyph, total, worn }) {
  const el = h('button', {
    class: 'tile' + (special ? ' tile-' + special : ''),
    type: 'button',
    dataset: { cat: key },
  });
  const pic = glyph ? null : picture(img, 'tile-img', el);
  put(
    el,
    pic,
    glyph ? h('div', { class: 'tile-glyph' }, icon('catalog', 34)) : null,
    h('div', { class: 'tile-shade' }),
    worn > 0 ? h('div', { class: 'tile-worn' }, icon('check', 11), t('{0} надето', worn)) : null,
    h(
      'div',
      { class: 'tile-text' },
      h('div', { class: 'tile-title' }, title),
      h(
        'div',
        { class: 'tile-desc' },
        desc || '',
        total > 0 ? ' · ' : null,
        total > 0 ? h('span', { class: 'tile-count' }, String(total)) : null,
      ),
    ),
  );
  el.addEventListener('click', () => {
    if (special === 'all') W.go({ view: 'all' });
    else if (special === 'heroes') W.go({ view: 'heroes' });
    else W.go({ view: 'cat', cat: key });
  });
  return el;
}

// The catalog could not be reached: only the library, or a saved copy of the catalog, is shown.
function catalogBanner(d, onRetry) {
  const retry = h('button', { class: 'btn small', type: 'button' }, t('Повторить'));
  retry.addEventListener('click', () => onRetry(retry));
  return h(
    'div',
    { class: 'banner warn' },
    h('div', { class: 'banner-icon' }, icon('globe', 18)),
    h(
      'div',
      { class: 'banner-text' },
      h('div', { class: 'banner-title' }, d.failed ? t('Каталог недоступен') : t('Нет связи с каталогом')),
      h(
        'div',
        { class: 'banner-sub' },
        d.failed ? t('Показываю только скачанные моды. Проверь интернет.') : t('Показываю сохранённую копию каталога.'),
      ),
    ),
    h('div', { class: 'banner-actions' }, retry),
  );
}
