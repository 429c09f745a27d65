// "Гардероб": the user's mods and the community catalog as one collection, by section and by hero,
// with favourites and the random look. The list itself and the item sheet live in wardrobe-browser.js;
// this module holds the shared data (catalog, merged items, installed map, heroes), the router, the
// section tiles, the heroes grid and the random look sheet.
import { h, icon, toggle, sheet, thumb, closePopover, replayEntrance, t, plural } from '../ui.js';
import { browserView } from './wardrobe-browser.js';
import { safeSrc, picture, searchField } from './wardrobe-parts.js';

function ensureStyles() {
  if (document.querySelector('link[data-wardrobe-css]')) return;
  document.head.append(h('link', { rel: 'stylesheet', href: 'pages/wardrobe.css', 'data-wardrobe-css': '' }));
}

export function mount(ctx) {
  ensureStyles();
  const { content, toolbar, store, call } = ctx;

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

  const view = () => store.view || {};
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

  W.loadCatalog = (force) => {
    if (W.loading && !force) return W.loading;
    W.loading = (async () => {
      const answer = await call('catalogLoad', !!force);
      if (W.destroyed) return W.data;
      if (answer && answer.ok) {
        const heroMap = new Map((answer.heroes || []).map((x) => [x.id, x]));
        W.data = { ...answer, items: answer.items || [], recent: answer.recent || [], heroes: answer.heroes || [], heroMap, offline: !!answer.offline };
      } else if (!W.data) {
        W.data = {
          items: [], cats: [], recent: [], heroes: [], heroMap: new Map(), offline: false,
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
        id: 'lib:' + m.id, name: m.name, cat: m.category, group: null, date: Math.floor((m.addedAt || 0) / 1000),
        heroes: (m.heroes || []).map((x) => x.id), tags: [], local: true, modId: m.id,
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

  W.installed = () => {
    const map = new Map();
    for (const m of W.mods()) {
      map.set('lib:' + m.id, m);
      if (m.catalogKey) map.set(m.catalogKey, m);
    }
    return map;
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

  W.builtinActive = () => {
    const v = view();
    return !!(v.profiles || []).find((p) => p.id === v.activeProfile)?.builtin;
  };

  // Favourites: read from the settings once, then kept here so quick clicks build on each other.
  W.favorites = () => {
    if (!W.favs) W.favs = new Set(Array.isArray(view().settings?.favorites) ? view().settings.favorites : []);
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
    call('updateSettings', { favorites: [...favs] });
  };

  W.go = (next, push = true) => {
    try { W.current?.destroy?.(); } catch (e) { console.error(e); }
    W.current = null;
    closePopover();
    if (push) W.history.push(W.route);
    W.route = next;
    toolbar.replaceChildren();
    content.replaceChildren();
    content.scrollTop = 0;
    replayEntrance(content);
    if (next.view === 'home') W.current = homeView(W);
    else if (next.view === 'heroes') W.current = heroesView(W);
    else W.current = browserView(W);
  };
  W.back = () => W.go(W.history.pop() || { view: 'home' }, false);
  W.isRoute = (r) => W.route === r && !W.destroyed;

  // The toolbar's title block and actions; answers the subtitle element (its `heading` is the title's).
  W.titleBar = ({ title, backName, actions = [], before = null }) => {
    const sub = h('div', { class: 'tb-sub' });
    const heading = h('h1', { class: 'page-title' }, title);
    const backBtn = backName
      ? h('button', { class: 'back-btn no-drag', type: 'button', title: t('Назад'), onclick: () => W.back() }, icon('chevronLeft', 18), backName)
      : null;
    toolbar.append(
      h('div', { class: 'tb-title wr-title' }, backBtn, h('div', { class: 'wr-title-row' }, before, heading), sub),
      h('div', { class: 'spacer' }),
      h('div', { class: 'tb-actions' }, actions),
    );
    sub.heading = heading;
    return sub;
  };

  W.go({ view: 'home' }, false);

  return {
    destroy() {
      W.destroyed = true;
      try { W.current?.destroy?.(); } catch (e) { console.error(e); }
      closePopover();
    },
    action(a) {
      if (typeof a !== 'string') return;
      const i = a.indexOf('=');
      const name = i < 0 ? a : a.slice(0, i), arg = i < 0 ? '' : a.slice(i + 1);
      if (name === 'home') W.go({ view: 'home' }, false);
      else if (name === 'heroes') W.go({ view: 'heroes' });
      else if (name === 'all') W.go({ view: 'all' });
      else if (name === 'fav') W.go({ view: 'all', owned: 'fav' });
      else if (name === 'cat' && arg) W.go({ view: 'cat', cat: arg });
      else if (name === 'hero' && arg) W.go({ view: 'hero', hero: arg });
    },
  };
}

// ---- home: the section tiles

function homeView(W) {
  const { content, store } = W.ctx;
  const route = W.route;
  const search = searchField(t('Найти мод или героя'), '', (q) => { if (q) W.go({ view: 'all', query: q }); });
  const randomBtn = h('button', { class: 'btn no-drag random-btn', type: 'button', onclick: () => randomSheet(W) },
    icon('dice', 16), t('Случайный образ'));
  const sub = W.titleBar({ title: t('Гардероб'), actions: [search.el, randomBtn] });
  const banners = h('div', { class: 'banners' });
  const tiles = h('div', { class: 'tiles' });
  content.append(banners, tiles);

  const libSig = () => W.mods().map((m) => `${m.id}:${m.enabled ? 1 : 0}:${m.category}`).join('|');
  let sig = libSig();

  function pictureFor(cats) {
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

  function counts(cat) {
    const mods = W.mods().filter((m) => m.category === cat);
    const items = (W.data?.items || []).filter((i) => i.cat === cat).length;
    return { total: items + mods.filter(W.isOwnItem).length, worn: mods.filter((m) => m.enabled).length };
  }

  function tile({ key, special, title, desc, img, glyph, total, worn }) {
    const el = h('button', { class: 'tile' + (special ? ' tile-' + special : ''), type: 'button', dataset: { cat: key } });
    const pic = glyph ? null : picture(img, 'tile-img', el);
    el.append(
      pic,
      glyph ? h('div', { class: 'tile-glyph' }, icon('catalog', 34)) : null,
      h('div', { class: 'tile-shade' }),
      worn > 0 ? h('div', { class: 'tile-worn' }, icon('check', 11), t('{0} надето', worn)) : null,
      h('div', { class: 'tile-text' },
        h('div', { class: 'tile-title' }, title),
        h('div', { class: 'tile-desc' }, desc || '', total > 0 ? ' · ' : null, total > 0 ? h('span', { class: 'tile-count' }, String(total)) : null)),
    );
    el.addEventListener('click', () => {
      if (special === 'all') W.go({ view: 'all' });
      else if (special === 'heroes') W.go({ view: 'heroes' });
      else W.go({ view: 'cat', cat: key });
    });
    return el;
  }

  function draw() {
    const v = W.view();
    const mods = W.mods();
    const order = v.wardrobe?.order || [];
    const heroCats = W.heroCats();
    const cats = new Set([...order, ...heroCats, ...mods.map((m) => m.category), ...(W.data?.items || []).map((i) => i.cat)]);
    let allTotal = 0;
    for (const c of cats) allTotal += counts(c).total;
    let heroTotal = 0;
    for (const c of heroCats) heroTotal += counts(c).total;
    const list = [
      tile({ key: 'all', special: 'all', title: t('Всё'), desc: t('Все моды с фильтрами'), glyph: true, total: allTotal,
        worn: mods.filter((m) => m.enabled).length }),
      tile({ key: 'heroes', special: 'heroes', title: t('Герои'), desc: t('Скины и сеты по героям'),
        img: pictureFor(['heroes']) || W.info('heroes')?.image, total: heroTotal,
        worn: mods.filter((m) => m.enabled && heroCats.includes(m.category)).length }),
    ];
    for (const key of order) {
      const c = counts(key);
      if (c.total <= 0) continue;
      list.push(tile({ key, title: W.catLabel(key), desc: W.info(key)?.desc || '', img: pictureFor([key]) || W.info(key)?.image,
        total: c.total, worn: c.worn }));
    }
    tiles.replaceChildren(...list);

    const d = W.data;
    sub.textContent = d && !d.failed
      ? t('{0} в каталоге · {1}', plural(d.items.length, 'мод', 'мода', 'модов'), plural(mods.length, 'скачан', 'скачано', 'скачано'))
      : t('{0} скачано', plural(mods.length, 'мод', 'мода', 'модов'));

    banners.replaceChildren();
    if (d && (d.failed || d.offline)) {
      const retry = h('button', { class: 'btn small', type: 'button' }, t('Повторить'));
      retry.addEventListener('click', async () => {
        retry.disabled = true;
        await W.loadCatalog(true);
        if (W.isRoute(route)) draw();
        else retry.disabled = false;
      });
      banners.append(h('div', { class: 'banner warn' },
        h('div', { class: 'banner-icon' }, icon('globe', 18)),
        h('div', { class: 'banner-text' },
          h('div', { class: 'banner-title' }, d.failed ? t('Каталог недоступен') : t('Нет связи с каталогом')),
          h('div', { class: 'banner-sub' }, d.failed ? t('Показываю только скачанные моды. Проверь интернет.') : t('Показываю сохранённую копию каталога.'))),
        h('div', { class: 'banner-actions' }, retry)));
    }
  }

  const followRandom = () => randomBtn.classList.toggle('on', !!W.view().random?.enabled);
  followRandom();
  draw();
  W.loadCatalog(false).then(() => { if (W.isRoute(route)) draw(); });
  const off = store.subscribe(() => {
    followRandom();
    const s = libSig();
    if (s === sig) return;
    sig = s;
    draw();
  });
  return { destroy: off };
}

// ---- heroes grid

function heroesView(W) {
  const { content, store } = W.ctx;
  const route = W.route;
  let query = '';
  const search = searchField(t('Найти героя'), '', (q) => { query = q; draw(); });
  const sub = W.titleBar({ title: t('Герои'), backName: t('Гардероб'), actions: [search.el] });
  const grid = h('div', { class: 'hero-grid' });
  content.append(grid);

  function draw() {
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
    const list = [...stats].filter(([, s]) => s.total || s.owned || s.worn)
      .map(([id, s]) => ({ ...W.heroInfo(id), id, ...s }))
      .filter((x) => String(x.name).toLowerCase().includes(query))
      .sort((a, b) => b.worn - a.worn || String(a.name).localeCompare(String(b.name)));
    sub.textContent = plural(list.length, 'герой', 'героя', 'героев');
    if (!list.length) {
      grid.replaceChildren(h('div', { class: 'empty' }, h('div', { class: 'empty-title' }, t('Никого не нашлось'))));
      return;
    }
    grid.replaceChildren(...list.map((x) => {
      const card = h('button', { class: 'hero-card' + (x.worn > 0 ? ' worn' : ''), type: 'button', title: x.name, dataset: { hero: x.id } });
      const portrait = h('div', { class: 'hero-portrait' });
      portrait.append(picture(x.image, null, portrait));
      card.append(portrait,
        x.worn > 0 ? h('div', { class: 'tile-worn small' }, icon('check', 10), t('надето')) : null,
        h('div', { class: 'hero-name' }, x.name),
        h('div', { class: 'hero-count' }, plural(x.total, 'мод', 'мода', 'модов')));
      card.addEventListener('click', () => W.go({ view: 'hero', hero: x.id }));
      return card;
    }));
  }

  const libSig = () => W.mods().map((m) => `${m.id}:${m.enabled ? 1 : 0}`).join('|');
  let sig = libSig();
  draw();
  W.loadCatalog(false).then(() => { if (W.isRoute(route)) draw(); });
  const off = store.subscribe(() => {
    const s = libSig();
    if (s === sig) return;
    sig = s;
    draw();
  });
  return { destroy: off };
}

// ---- the random look

async function randomSheet(W) {
  const { call } = W.ctx;
  const info = await call('randomInfo');
  if (!info || W.destroyed) return;
  const groups = Array.isArray(info.groups) ? info.groups : [];
  const chosen = new Set(groups.filter((g) => g.on).map((g) => g.key));
  const result = h('div', { class: 'random-result' });
  let s = null;

  function showPicks(picks, animate) {
    result.replaceChildren();
    if (!Array.isArray(picks) || !picks.length) return;
    const byId = new Map(W.mods().map((m) => [m.id, m]));
    result.append(h('div', { class: 'group-title' }, t('Сейчас надето')));
    picks.forEach((p, i) => {
      const m = byId.get(p.id) || { name: p.name, image: safeSrc(p.image), category: null };
      const el = h('div', { class: 'random-pick' }, thumb(m, 40),
        h('div', { class: 'random-pick-text' }, h('div', { class: 'muted' }, p.group ?? ''), h('b', null, p.name ?? '')));
      if (animate) el.style.animationDelay = i * 70 + 'ms';
      else el.classList.add('still');
      result.append(el);
    });
    if (animate) {
      result.classList.remove('rolled');
      void result.offsetWidth;
      result.classList.add('rolled');
    }
  }

  const roll = h('button', { class: 'btn primary', type: 'button' }, icon('dice', 16), t('Крутить сейчас'));
  roll.addEventListener('click', async () => {
    roll.disabled = true;
    roll.classList.add('rolling');
    const r = await call('randomRoll');
    roll.classList.remove('rolling');
    roll.disabled = false;
    if (r && r.ok) showPicks(r.picks, true);
  });

  let sections;
  if (!groups.length) {
    roll.disabled = true;
    sections = h('div', { class: 'scan-wait' }, icon('dice', 22),
      t('Скачай хотя бы два мода одного раздела (два ландшафта, два HUD или два скина одного героя) — тогда будет из чего выбирать.'));
  } else {
    sections = h('div', { class: 'scan-list random-groups' }, groups.map((g) => {
      const box = h('span', { class: 'check' + (chosen.has(g.key) ? ' on' : '') }, icon('check', 12));
      const line = g.key === 'heroes'
        ? t('{0} · {1}', plural(g.pools || 0, 'герой', 'героя', 'героев'), plural(g.mods || 0, 'скин', 'скина', 'скинов'))
        : plural(g.mods || 0, 'мод', 'мода', 'модов');
      const row = h('button', { class: 'scan-row', type: 'button', dataset: { group: g.key } }, box,
        h('div', { class: 'scan-main' }, h('b', null, g.label ?? g.key), h('div', { class: 'muted' }, line)));
      row.addEventListener('click', () => {
        if (chosen.has(g.key)) chosen.delete(g.key);
        else chosen.add(g.key);
        box.classList.toggle('on', chosen.has(g.key));
        call('randomSet', { groups: groups.map((x) => x.key).filter((k) => chosen.has(k)) });
      });
      return row;
    }));
  }

  s = sheet([
    h('div', { class: 'sheet-head' },
      h('div', { class: 'sheet-head-icon' }, icon('dice', 26)),
      h('div', { class: 'sheet-head-text' }, h('h2', null, t('Случайный образ')),
        h('div', { class: 'sheet-sub' }, t('Каждую игру — новый ландшафт, HUD, фон и скины героев из того, что уже скачано.'))),
      h('button', { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18))),
    info.clean ? h('div', { class: 'banner warn' }, h('div', { class: 'banner-icon' }, icon('info', 18)),
      h('div', { class: 'banner-text' }, h('div', { class: 'banner-title' }, t('Включён профиль «Чистая Dota»')),
        h('div', { class: 'banner-sub' }, t('Выбери другой профиль — случайный образ меняет моды в нём.')))) : null,
    h('div', { class: 'row setting-row' },
      h('div', { class: 'row-main' }, h('div', { class: 'row-title' }, t('Менять при каждом запуске')),
        h('div', { class: 'row-sub' }, t('Новый образ выбирается, когда закрываешь Dota и когда нажимаешь «Запустить Dota».'))),
      toggle(!!info.enabled, (on) => call('randomSet', { enabled: on }), { label: t('При каждом запуске') })),
    h('div', { class: 'group-title' }, t('Что перемешивать')),
    sections,
    result,
    h('div', { class: 'actions' }, h('div', { class: 'spacer' }),
      h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Готово')), roll),
  ], { wide: true });
  showPicks(info.last?.picks, false);
}

