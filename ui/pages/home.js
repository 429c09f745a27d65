// "Главная": where things stand at a glance. The status panel with the launch button, four figures of
// the library, the update, favourites and help cards from every view; the newest catalog mods and the
// latest game news, loaded once per visit.
import { h, icon, fmtSize, fmtDate, launchOnClick, t, plural } from '../ui.js';

const NEW_SHOWN = 8;
const NEWS_SHOWN = 3;

// Pictures come only from addresses the content policy admits: the catalog's hosts over https and the
// program's own scheme. Anything else (plain http, data:, script addresses, relative paths) is dropped.
export function pictureUrl(value) {
  if (typeof value !== 'string' || !value) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' || url.protocol === 'zelv:' ? value : null;
  } catch {
    return null;
  }
}

// The panel's tone, title and text; the first rule that holds wins.
export function panelOf(view) {
  const s = view?.status || {};
  if (s.found === false) {
    return { tone: 'bad', title: t('Dota 2 не найдена'), text: t('Укажи папку игры в настройках — программа подскажет, где она обычно лежит.') };
  }
  if (s.running) {
    return { tone: 'ok', title: t('Dota запущена'), text: s.pending ? t('Изменения применятся после выхода из игры.') : t('Удачной игры!') };
  }
  if (s.error) return { tone: 'bad', title: t('Нужна помощь'), text: String(s.error) };
  if (s.mount === 'language' && s.connected === false) {
    return { tone: 'warn', title: t('Последний шаг'),
      text: t('Нужен параметр запуска Steam {0} — открой «Мои моды», там кнопка «Прописать сам».', s.launch ? s.launch.required ?? '' : '') };
  }
  if (!view?.totals?.enabled) return { tone: 'idle', title: t('Чистая Dota'), text: t('Все моды выключены. Надень что-нибудь в гардеробе.') };
  return { tone: 'ok', title: t('Моды подключены'), text: t('Всё готово — можно играть.') };
}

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

// A picture that falls back to the image icon when it has no usable address or fails to load.
function picture(cls, url) {
  const box = h('div', { class: cls });
  const fallback = () => box.replaceChildren(h('div', { class: 'home-pic-none' }, icon('image', 22)));
  const src = pictureUrl(url);
  if (!src) {
    fallback();
    return box;
  }
  const img = h('img', { loading: 'lazy', decoding: 'async', draggable: 'false', alt: '' });
  img.addEventListener('error', fallback);
  img.src = src;
  box.append(img);
  return box;
}

export function mount(ctx) {
  const { content, toolbar, store, call, navigate } = ctx;
  let destroyed = false;
  let updating = false;
  // Whether the catalog answered for this visit: 'loading', 'ok', or 'down' (no answer, not ok, or
  // only the saved copy). Without it nothing can be said about mods being up to date.
  let catalog = 'loading';

  toolbar.append(h('div', { class: 'tb-title' }, h('h1', { class: 'page-title' }, t('Главная')),
    h('div', { class: 'tb-sub' }, t('Моды, игра и новое — на одном экране'))));

  // ---- status panel

  const eyebrow = h('div', { class: 'home-eyebrow' });
  const title = h('h2', { class: 'home-title' });
  const text = h('p', { class: 'home-text' });
  const launchLabel = h('span', { class: 'launch-label' });
  const launch = launchOnClick(h('button', { class: 'launch home-launch', type: 'button' }, icon('play', 18), launchLabel),
    () => call('launchDota'));
  const figures = h('div', { class: 'home-figures' });
  const hero = h('div', { class: 'card home-hero' },
    h('div', { class: 'home-hero-main' }, eyebrow, title, text,
      h('div', { class: 'home-hero-actions' }, launch,
        h('button', { class: 'btn big', type: 'button', onclick: () => navigate('wardrobe') }, icon('wardrobe', 18), t('Открыть гардероб')))),
    figures);

  // ---- cards

  const updates = h('div', { class: 'card home-card home-updates' });
  const favs = h('div', { class: 'card home-card home-favs' });
  const report = h('button', { class: 'btn', type: 'button' }, icon('archive', 16), t('Отчёт для поддержки'));
  report.addEventListener('click', async () => {
    report.disabled = true;
    try { await call('supportReport'); } finally { report.disabled = false; }
  });
  const help = h('div', { class: 'card home-card home-help' },
    h('div', { class: 'home-card-head' }, icon('support', 18), h('h3', null, t('Что-то не так?'))),
    h('p', { class: 'home-card-line' }, t('Собери отчёт одной кнопкой и пришли его в Telegram — без личных данных и файлов модов.')),
    h('div', { class: 'home-card-actions' }, report,
      h('button', { class: 'btn ghost', type: 'button', onclick: () => navigate('support') }, t('Поддержка'))));

  const newList = h('div', { class: 'home-new' }, h('div', { class: 'home-loading muted' }, t('Загружаю каталог…')));
  const newsList = h('div', { class: 'home-news' }, h('div', { class: 'home-loading muted' }, t('Загружаю новости…')));

  content.append(h('div', { class: 'home' },
    hero,
    h('div', { class: 'home-row' }, updates, favs, help),
    h('div', { class: 'group-title' }, t('Новое в каталоге')), newList,
    h('div', { class: 'group-title' }, t('Новости Dota 2')), newsList));

  function drawPanel(v) {
    const p = panelOf(v);
    hero.dataset.tone = p.tone;
    const small = 'Zelvora ' + (v.version ?? '');
    if (eyebrow.textContent !== small) eyebrow.textContent = small;
    if (title.textContent !== p.title) title.textContent = p.title;
    if (text.textContent !== p.text) text.textContent = p.text;
    const s = v.status || {};
    launch.disabled = s.found === false || !!s.running;
    const label = s.running ? t('Dota запущена') : t('Запустить Dota');
    if (launchLabel.textContent !== label) launchLabel.textContent = label;
  }

  function drawFigures(v) {
    const totals = v.totals || {};
    const profile = (v.profiles || []).find((p) => p.id === v.activeProfile);
    const figure = (ico, value, label) => h('div', { class: 'home-figure' }, icon(ico, 18),
      h('b', { class: 'home-figure-value' }, value), h('span', { class: 'home-figure-label' }, label));
    figures.replaceChildren(
      figure('mods', `${totals.enabled || 0}/${totals.mods || 0}`, t('модов включено')),
      figure('profiles', profile ? String(profile.name ?? '') : '—', t('профиль')),
      figure('disk', fmtSize(totals.size), t('в библиотеке')),
      figure('layers', String(totals.conflicts || 0), t('конфликтов')));
  }

  function drawUpdates() {
    const v = store.view || {};
    const list = (v.mods || []).filter((m) => m.updatable);
    const head = h('div', { class: 'home-card-head' }, icon('update', 18), h('h3', null, t('Обновления модов')));
    if (!list.length) {
      const [line, pill] = catalog === 'ok'
        ? [t('Все моды из каталога свежие.'), h('span', { class: 'pill ok' }, icon('check', 12), t('Актуально'))]
        : catalog === 'loading' ? [t('Загружаю каталог…'), null]
          : [t('Каталог сейчас недоступен.'), h('span', { class: 'pill warn' }, icon('globe', 12), t('Нет связи с каталогом'))];
      updates.replaceChildren(head, h('p', { class: 'home-card-line' }, line), h('div', { class: 'home-card-actions' }, pill));
      return;
    }
    const names = list.slice(0, 3).map((m) => String(m.name ?? '')).join(', ') + (list.length > 3 ? '…' : '');
    const all = h('button', { class: 'btn primary', type: 'button', disabled: updating, onclick: updateAll },
      icon('sparkles', 16), updating ? t('Обновляю…') : t('Обновить все'));
    updates.replaceChildren(head,
      h('p', { class: 'home-card-line' }, plural(list.length, 'мод можно обновить', 'мода можно обновить', 'модов можно обновить') + ': ' + names),
      h('div', { class: 'home-card-actions' }, all));
  }

  // One mod after another; leaving the page stops the run after the mod being updated.
  async function updateAll() {
    const list = (store.view?.mods || []).filter((m) => m.updatable);
    if (!list.length || updating) return;
    updating = true;
    drawUpdates();
    try {
      for (const m of list) {
        if (destroyed) break;
        await call('updateMod', m.id);
      }
    } finally {
      updating = false;
      if (!destroyed) drawUpdates();
    }
  }

  function drawFavs(v) {
    const list = Array.isArray(v.settings?.favorites) ? v.settings.favorites : [];
    const head = h('div', { class: 'home-card-head' }, icon('heart', 18, 'fav'), h('h3', null, t('Избранное')));
    favs.replaceChildren(head, ...(list.length
      ? [h('p', { class: 'home-card-line' }, plural(list.length, 'мод отложен', 'мода отложено', 'модов отложено')),
        h('div', { class: 'home-card-actions' }, h('button', { class: 'btn', type: 'button', onclick: () => navigate('wardrobe', 'fav') }, t('Открыть избранное')))]
      : [h('p', { class: 'home-card-line' }, t('Нажми на сердечко у мода в гардеробе — он появится здесь.')),
        h('div', { class: 'home-card-actions' }, h('button', { class: 'btn', type: 'button', onclick: () => navigate('wardrobe', 'home') }, t('В гардероб')))]));
  }

  function redraw(v) {
    if (!v || destroyed) return;
    drawPanel(v);
    drawFigures(v);
    drawUpdates();
    drawFavs(v);
  }

  // ---- newest catalog mods

  function newItem(it) {
    const first = Array.isArray(it.variants) ? it.variants[0] : null;
    const cats = store.view?.categories || {};
    const cat = String(it.cat ?? '');
    const label = Object.hasOwn(cats, cat) && cats[cat] ? String(cats[cat]) : cat;
    const name = String(it.name ?? '');
    return h('button', { class: 'home-new-item', type: 'button', onclick: () => navigate('wardrobe', 'cat=' + cat) },
      picture('home-new-pic', first && !first.video ? first.preview : null),
      h('b', { class: 'home-new-name', title: name }, name),
      h('span', { class: 'home-new-cat muted' }, label));
  }

  async function loadNew() {
    const a = await call('catalogLoad', false);
    if (destroyed) return;
    catalog = a && a.ok && !a.offline ? 'ok' : 'down';
    drawUpdates();
    if (!a || !a.ok || !Array.isArray(a.items) || !a.items.length) {
      newList.replaceChildren(h('div', { class: 'home-empty muted' }, t('Каталог сейчас недоступен.')));
      return;
    }
    newList.replaceChildren(...newestOf(a).map(newItem));
  }

  // ---- news

  function newsItem(n) {
    const date = Number(n.date);
    const when = Number.isFinite(date) && date > 0 ? fmtDate(date, { day: 'numeric', month: 'short' }) : '';
    const from = n.patch && n.official ? t('Патч') : String(n.source ?? '');
    const image = pictureUrl(n.image);
    let img = null;
    if (image) {
      img = h('img', { class: 'home-news-img', loading: 'lazy', decoding: 'async', draggable: 'false', alt: '' });
      img.addEventListener('error', () => img.remove());
      img.src = image;
    }
    // The address goes to the back end, which opens only the addresses it allows.
    return h('button', { class: 'card home-news-item', type: 'button', onclick: () => { if (typeof n.url === 'string' && n.url) call('openExternal', n.url); } },
      img,
      h('div', { class: 'home-news-body' },
        h('div', { class: 'home-news-meta muted' }, [when, from].filter(Boolean).join(' · ')),
        h('b', { class: 'home-news-title' }, String(n.title ?? ''))));
  }

  async function loadNews() {
    const a = await call('newsLoad', false);
    if (destroyed) return;
    // An answer from the old list when fetching failed counts as not loaded.
    if (!a || !a.ok || a.offline || !Array.isArray(a.items) || !a.items.length) {
      newsList.replaceChildren(h('div', { class: 'home-empty muted' }, t('Новости не загрузились — проверь интернет.')));
      return;
    }
    newsList.replaceChildren(...a.items.filter((n) => n && typeof n === 'object').slice(0, NEWS_SHOWN).map(newsItem));
  }

  const unsubscribe = store.subscribe(redraw);
  redraw(store.view);
  loadNew();
  loadNews();

  return {
    destroy() {
      destroyed = true;
      unsubscribe();
    },
  };
}
