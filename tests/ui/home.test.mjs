// The home page against the fake back end: the status panel's rules, the figures, the three cards,
// "Обновить все" one mod at a time, the newest catalog mods and their pictures, the news, their
// unavailable texts and dates in both languages, and a screenshot of each look to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';
import { ITEMS as COMMUNITY, RECENT, CATEGORIES, FAILED, SITE, catalogAnswer, servePictures } from './fixtures/catalog.mjs';

let h;
before(async () => { h = await harness(); });
after(() => h.close());

// A request answered only when the test says so: `gate.open(value)` settles the oldest waiting call.
function gate() {
  const waiting = [];
  const g = {
    handler: () => new Promise((resolve) => waiting.push(resolve)),
    get waiting() { return waiting.length; },
    open(value = null) { waiting.shift()(value); },
  };
  return g;
}

// The wardrobe as a stand-in page that records the actions it is opened with.
async function stubWardrobe(fake) {
  await fake.page.route('**/pages/wardrobe.js', (route) => route.fulfill({
    contentType: 'text/javascript',
    body: 'export function mount() { window.__wardrobe = []; return { action(a) { window.__wardrobe.push(a); } }; }',
  }));
}

// The actions the stand-in wardrobe was opened with, once it is mounted.
async function wardrobeActions(fake) {
  await fake.page.waitForFunction(() => Array.isArray(window.__wardrobe));
  return fake.page.evaluate(() => window.__wardrobe);
}

async function home(over = {}, { handlers = {}, ...opts } = {}) {
  const fake = await h.open({ view: view(over), handlers: { catalogLoad: null, newsLoad: null, ...handlers }, ...opts });
  await fake.page.waitForSelector('.home-hero');
  return fake;
}

const on = (id, more = {}) => mod({ id, name: id, enabled: true, ...more });
const off = (id, more = {}) => mod({ id, name: id, ...more });

test('status panel: the first rule that holds, the launch button and the version line', async () => {
  const fake = await home({ mods: [on('a')] });
  const cases = [
    [{}, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
    [{ found: false, running: true, error: 'x' }, [on('a')], 'bad', 'Dota 2 не найдена',
      'Укажи папку игры в настройках — программа подскажет, где она обычно лежит.', true, 'Dota запущена'],
    [{ running: true, pending: true, error: 'x' }, [on('a')], 'ok', 'Dota запущена', 'Изменения применятся после выхода из игры.', true, 'Dota запущена'],
    [{ running: true }, [off('a')], 'ok', 'Dota запущена', 'Удачной игры!', true, 'Dota запущена'],
    [{ error: '<b>Файлы</b> заняты', mount: 'language', connected: false }, [off('a')], 'bad', 'Нужна помощь', '<b>Файлы</b> заняты', false, 'Запустить Dota'],
    [{ mount: 'language', connected: false, launch: { required: '-language dutch' } }, [off('a')], 'warn', 'Последний шаг',
      'Нужен параметр запуска Steam -language dutch — открой «Мои моды», там кнопка «Прописать сам».', false, 'Запустить Dota'],
    [{ mount: 'language', connected: false, launch: null }, [on('a')], 'warn', 'Последний шаг',
      'Нужен параметр запуска Steam  — открой «Мои моды», там кнопка «Прописать сам».', false, 'Запустить Dota'],
    [{ mount: 'language', connected: true }, [off('a')], 'idle', 'Чистая Dota', 'Все моды выключены. Надень что-нибудь в гардеробе.', false, 'Запустить Dota'],
    [{}, [], 'idle', 'Чистая Dota', 'Все моды выключены. Надень что-нибудь в гардеробе.', false, 'Запустить Dota'],
    // A running sync and enabled mods that are not connected are the sidebar's to tell.
    [{ syncing: true }, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
    [{ connected: false }, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
  ];
  const panel = () => fake.page.evaluate(() => {
    const p = document.querySelector('.home-hero');
    const l = p.querySelector('.launch.home-launch');
    return [p.dataset.tone, p.querySelector('.home-title').textContent, p.querySelector('.home-text').textContent,
      l.disabled, l.textContent, p.querySelector('.home-eyebrow').textContent, p.querySelectorAll('.home-text *').length];
  });
  for (const [status, mods, tone, title, text, disabled, label] of cases) {
    await fake.setView(view({ status, mods }));
    assert.deepEqual(await panel(), [tone, title, text, disabled, label, 'Zelvora 2.2.2', 0], JSON.stringify([status, mods.length]));
  }
  // An unchanged title and text are not written again.
  await fake.page.evaluate(() => {
    window.__writes = 0;
    new MutationObserver((m) => { window.__writes += m.length; })
      .observe(document.querySelector('.home-hero-main'), { childList: true, subtree: true, characterData: true });
  });
  await fake.setView(view({ status: { connected: false }, mods: [on('a')] }));
  await fake.setView({ ...view({ mods: [on('a')] }), version: '2.3.0' });
  assert.equal(await fake.page.textContent('.home-eyebrow'), 'Zelvora 2.3.0');
  assert.equal(await fake.page.evaluate(() => window.__writes), 1, 'only the version line changed');
});

test('launch button sends launchDota and pulses until a while after the answer; the wardrobe button opens it', async () => {
  const fake = await home({ mods: [on('a')] }, { clock: true });
  await stubWardrobe(fake);
  await fake.pauseClock();
  await fake.page.click('.home-launch');
  assert.deepEqual(fake.callsOf('launchDota'), [[]]);
  await fake.page.clock.runFor(1100);
  assert.equal(await fake.page.locator('.home-launch.busy').count(), 1);
  await fake.page.clock.runFor(150);
  assert.equal(await fake.page.locator('.home-launch.busy').count(), 0);
  await fake.page.click('.home-hero-actions .btn');
  assert.deepEqual(await wardrobeActions(fake), [], 'opened without an action');
});

test('figures: enabled of all, the active profile, the library size and conflicts', async () => {
  const fake = await home();
  const cases = [
    [{ mods: [on('a'), on('b'), off('c')], totals: { size: 5 * 1024 * 1024, conflicts: 2 } }, ['2/3', 'Основной', '5.0 МБ', '2']],
    [{ mods: [], activeProfile: 'gone' }, ['0/0', '—', '0 Б', '0']],
    [{ mods: [on('a')], totals: { conflicts: undefined, size: 3 * 1024 * 1024 * 1024 } }, ['1/1', 'Основной', '3.00 ГБ', '0']],
    [{ mods: [off('a')], profiles: [{ id: 'p', name: '<i>Турнир</i>', builtin: false }], activeProfile: 'p' }, ['0/1', '<i>Турнир</i>', '0 Б', '0']],
  ];
  for (const [over, want] of cases) {
    await fake.setView(view(over));
    const got = await fake.page.evaluate(() => [...document.querySelectorAll('.home-figure')].map((f) => [
      f.querySelector('.home-figure-value').textContent, f.querySelector('.home-figure-label').textContent, f.querySelectorAll('svg').length]));
    assert.deepEqual(got, [[want[0], 'модов включено', 1], [want[1], 'профиль', 1], [want[2], 'в библиотеке', 1], [want[3], 'конфликтов', 1]], JSON.stringify(over));
  }
});

const cardText = (fake, cls) => fake.page.evaluate((c) => {
  const card = document.querySelector(c);
  return [card.querySelector('h3').textContent, card.querySelector('.home-card-line').textContent,
    [...card.querySelectorAll('.home-card-actions > *')].map((b) => b.className + ':' + b.textContent)];
}, cls);

test('mod updates card: the count, the first three names, or up to date', async () => {
  const fake = await home({}, { handlers: { catalogLoad: { ok: true, items: [], recent: [] } } });
  await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
  const cases = [
    [[off('A'), on('B')], ['Обновления модов', 'Все моды из каталога свежие.', ['pill ok:Актуально']]],
    [[off('A', { updatable: true }), on('B')], ['Обновления модов', '1 мод можно обновить: A', ['btn primary:Обновить все']]],
    [['A', 'B', 'C'].map((n) => off(n, { updatable: true })), ['Обновления модов', '3 мода можно обновить: A, B, C', ['btn primary:Обновить все']]],
    [['A', 'x', 'B', 'C', 'D'].map((n) => off(n, { updatable: n !== 'x' })), ['Обновления модов', '4 мода можно обновить: A, B, C…', ['btn primary:Обновить все']]],
  ];
  for (const [mods, want] of cases) {
    await fake.setView(view({ mods }));
    assert.deepEqual(await cardText(fake, '.home-updates'), want, mods.map((m) => m.id).join());
  }
});

test('mod updates card without the catalog: never "up to date" while it loads or cannot be reached', async () => {
  const words = {
    ru: ['Обновления модов', 'Каталог сейчас недоступен.', 'pill warn:Нет связи с каталогом', 'Загружаю каталог…', 'Все моды из каталога свежие.', 'pill ok:Актуально'],
    en: ['Mod updates', 'The catalog is unavailable right now.', "pill warn:Can't connect to the catalog", 'Loading the catalog…', 'All catalog mods are up to date.', 'pill ok:Up to date'],
  };
  const offline = catalogAnswer({ offline: true });
  const unreachable = [{ ok: false, error: 'нет зеркал' }, offline, () => { throw new Error('Нет сети'); }];
  for (const lang of ['ru', 'en']) {
    const [head, down, downPill, loading, fresh, freshPill] = words[lang];
    // Every visit of the page asks for the catalog again; the support page stands in for leaving it.
    let answer = null;
    const fake = await home({ mods: [on('A'), off('B')] }, { lang, blankPages: ['support'], beforeLoad: servePictures, handlers: { catalogLoad: (args, f) => (typeof answer === 'function' ? answer(args, f) : answer) } });
    const visit = async (a) => {
      answer = a;
      await fake.page.evaluate(() => window.__nav('support'));
      await fake.page.evaluate(() => window.__nav('home'));
      await fake.page.waitForSelector('.home-updates h3');
    };
    for (const a of unreachable) {
      await visit(a);
      await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
      assert.deepEqual(await cardText(fake, '.home-updates'), [head, down, [downPill]], `${lang} ${JSON.stringify(a)}`);
    }
    if (lang === 'ru') {
      // Updates the back end knows of are still offered.
      await fake.setView(view({ mods: [on('A', { updatable: true })] }));
      assert.deepEqual(await cardText(fake, '.home-updates'), [head, '1 мод можно обновить: A', ['btn primary:Обновить все']]);
      await fake.setView(view({ mods: [on('A'), off('B')] }));
    }
    await fake.screenshot(`home-updates-offline-${lang}`);
    // While the answer is awaited the card says so, then what it found.
    const load = gate();
    await visit(load.handler);
    await fake.until(() => load.waiting === 1);
    assert.deepEqual(await cardText(fake, '.home-updates'), [head, loading, []], lang);
    load.open({ ok: true, items: [], recent: [] });
    await fake.page.waitForFunction((w) => document.querySelector('.home-updates .home-card-line').textContent === w, fresh);
    assert.deepEqual(await cardText(fake, '.home-updates'), [head, fresh, [freshPill]], lang);
    assert.deepEqual(fake.errors, []);
    await fake.context.close();
  }
});

test('"Обновить все" updates one mod after another and stops once the page is left', async () => {
  const update = gate();
  const mods = ['A', 'B', 'C'].map((n) => off(n, { updatable: true }));
  const fake = await home({ mods }, { handlers: { updateMod: update.handler } });
  const { page: p } = fake;
  const button = () => p.evaluate(() => { const b = document.querySelector('.home-updates .btn'); return [b.textContent, b.disabled]; });

  await p.click('.home-updates .btn');
  await fake.until(() => update.waiting === 1);
  assert.deepEqual(await button(), ['Обновляю…', true]);
  // A new view redraws the card but keeps the run's state; a second press does nothing.
  await fake.setView(view({ mods }));
  assert.deepEqual(await button(), ['Обновляю…', true]);
  await p.evaluate(() => document.querySelector('.home-updates .btn').click());
  assert.deepEqual(fake.callsOf('updateMod'), [['A']], 'one at a time');
  update.open({ ok: true });
  await fake.until(() => update.waiting === 1 && fake.callsOf('updateMod').length === 2);
  update.open({ ok: true });
  await fake.until(() => fake.callsOf('updateMod').length === 3);
  update.open({ ok: true });
  await p.waitForFunction(() => document.querySelector('.home-updates .btn')?.textContent === 'Обновить все');
  assert.deepEqual(fake.callsOf('updateMod'), [['A'], ['B'], ['C']]);
  assert.deepEqual(await button(), ['Обновить все', false]);

  // Again, and the page is left while B updates: C is never asked for.
  await p.click('.home-updates .btn');
  await fake.until(() => update.waiting === 1);
  update.open({ ok: true });
  await fake.until(() => update.waiting === 1 && fake.callsOf('updateMod').length === 5);
  await p.evaluate(() => window.__nav('support'));
  await p.waitForSelector('.support-hero');
  update.open(null);
  await p.waitForTimeout(100);
  assert.deepEqual(fake.callsOf('updateMod').slice(3), [['A'], ['B']]);
  assert.deepEqual(fake.errors, []);
});

test('"Обновить все" goes on past failed updates and is usable again, the errors told', async () => {
  const mods = ['A', 'B', 'C'].map((n) => off(n, { updatable: true }));
  // A: the request fails; B: the back end refuses at once; C: its task ends failed and says why.
  const updateMod = async ([id], fake) => {
    if (id === 'A') throw new Error('Внутренняя ошибка программы');
    if (id === 'B') return { ok: false };
    await fake.emit('tasks', [{ id: 't1', key: 'huds/c.zip', title: 'Скачиваю «C»', progress: 0.2, detail: null }]);
    await fake.emit('tasks', []);
    await fake.emit('toast', { text: 'C: Сеть недоступна', kind: 'error' });
    return { ok: false, error: 'Сеть недоступна' };
  };
  const fake = await home({ mods }, { handlers: { updateMod } });
  await fake.page.click('.home-updates .btn');
  await fake.until(() => fake.callsOf('updateMod').length === 3);
  await fake.delivered();
  await fake.page.waitForFunction(() => { const b = document.querySelector('.home-updates .btn'); return b.textContent === 'Обновить все' && !b.disabled; });
  assert.deepEqual(fake.callsOf('updateMod'), [['A'], ['B'], ['C']]);
  assert.deepEqual(await fake.page.$$eval('.toast.error', (ts) => ts.map((t) => t.textContent)), ['Внутренняя ошибка программы', 'C: Сеть недоступна']);
  await fake.page.click('.home-updates .btn');
  await fake.until(() => fake.callsOf('updateMod').length === 6);
  assert.deepEqual(fake.errors, []);
});

test('favourites card: the count opens the favourites, none opens the wardrobe', async () => {
  const cases = [
    [['m1', 'm2'], ['Избранное', '2 мода отложено', ['btn:Открыть избранное']], 'fav'],
    [['m1'], ['Избранное', '1 мод отложен', ['btn:Открыть избранное']], 'fav'],
    [[], ['Избранное', 'Нажми на сердечко у мода в гардеробе — он появится здесь.', ['btn:В гардероб']], 'home'],
    [undefined, ['Избранное', 'Нажми на сердечко у мода в гардеробе — он появится здесь.', ['btn:В гардероб']], 'home'],
  ];
  for (const [favorites, want, action] of cases) {
    const fake = await home({ settings: { favorites } });
    await stubWardrobe(fake);
    assert.deepEqual(await cardText(fake, '.home-favs'), want);
    assert.equal(await fake.page.locator('.home-favs .home-card-head .icon.fav').count(), 1);
    await fake.page.click('.home-favs .btn');
    assert.deepEqual(await wardrobeActions(fake), [action]);
    await fake.context.close();
  }
});

test('help card: the report button waits for its answer; "Поддержка" opens the support page', async () => {
  const report = gate();
  const fake = await home({}, { handlers: { supportReport: report.handler } });
  const { page: p } = fake;
  assert.deepEqual(await cardText(fake, '.home-help'), ['Что-то не так?',
    'Собери отчёт одной кнопкой и пришли его в Telegram — без личных данных и файлов модов.', ['btn:Отчёт для поддержки', 'btn ghost:Поддержка']]);
  await p.click('.home-help .btn >> nth=0');
  await fake.until(() => report.waiting === 1);
  assert.equal(await p.locator('.home-help .btn >> nth=0').isDisabled(), true);
  report.open('/home/u/Downloads/report.zip');
  await p.waitForFunction(() => !document.querySelector('.home-help .btn').disabled);
  await p.click('.home-help .btn.ghost');
  await p.waitForSelector('.nav-item.active[data-page="support"]');
  assert.deepEqual(fake.callsOf('supportReport'), [[]]);
});

// Twelve items: two named in `recent`, dates out of order, one date that is not a number.
const ITEMS = [
  { cat: 'heroes', name: 'Old Pudge', date: 100, variants: [{ preview: 'https://cdn.example/old.png', video: false }] },
  { cat: 'huds', name: 'Recent HUD', date: 1, variants: [{ preview: 'zelv://localhost/previews/hud.png', video: false }] },
  { cat: 'music', name: 'Bad date', date: 'soon', variants: [{ preview: 'https://cdn.example/bad.png', video: false }] },
  { cat: 'heroes', name: 'Clip', date: 900, variants: [{ preview: 'https://cdn.example/clip.webm', video: true }] },
  { cat: 'wards', name: '<img src=x onerror="window.pwned=1">', date: 800, variants: [{ preview: 'http://cdn.example/plain.png', video: false }] },
  { cat: 'heroes', name: 'Data', date: 700, variants: [{ preview: 'data:image/png;base64,iVBORw0KGgo=', video: false }] },
  { cat: 'heroes', name: 'Script', date: 600, variants: [{ preview: 'javascript:alert(1)', video: false }] },
  { cat: 'heroes', name: 'Bare', date: 500 },
  { cat: 'heroes', name: 'Tie first', date: 400, variants: [{ preview: '/relative.png', video: false }] },
  { cat: 'heroes', name: 'Tie second', date: 400, variants: [] },
  { cat: 'music', name: 'Recent music', date: 2, variants: [{ preview: 'https://cdn.example/m.png', video: false }] },
  { cat: 'heroes', name: 'Oldest', date: 50, variants: [] },
];
const CATALOG = { ok: true, items: ITEMS, recent: ['music|Recent music', 'huds|Recent HUD', 'heroes|Nothing'] };

// Keeps pictures in place though the test policy refuses their hosts, so their addresses can be read.
const keepPictures = (fake) => fake.page.evaluate(() => window.addEventListener('error', (e) => {
  if (e.target instanceof HTMLImageElement) e.stopImmediatePropagation();
}, true));

const tiles = (fake) => fake.page.evaluate(() => [...document.querySelectorAll('.home-new .home-new-item')].map((b) => {
  const img = b.querySelector('.home-new-pic img');
  const name = b.querySelector('.home-new-name');
  return [name.textContent, name.title, b.querySelector('.home-new-cat').textContent,
    img ? [img.getAttribute('src'), img.loading, img.decoding, img.draggable] : b.querySelector('.home-pic-none svg') ? 'fallback' : 'nothing'];
}));

test('newest catalog mods: recent first, then newest; pictures only from https and zelv addresses', async () => {
  const load = gate();
  const fake = await home({ categories: { heroes: 'Герои', huds: 'Интерфейс', music: '' } }, { handlers: { catalogLoad: load.handler } });
  await stubWardrobe(fake);
  assert.equal(await fake.page.textContent('.home-new'), 'Загружаю каталог…');
  await keepPictures(fake);
  await fake.until(() => load.waiting === 1);
  load.open(CATALOG);
  await fake.page.waitForSelector('.home-new-item');
  const pic = (src) => [src, 'lazy', 'async', false];
  assert.deepEqual(await tiles(fake), [
    ['Recent music', 'Recent music', 'music', pic('https://cdn.example/m.png')],
    ['Recent HUD', 'Recent HUD', 'Интерфейс', pic('zelv://localhost/previews/hud.png')],
    ['Clip', 'Clip', 'Герои', 'fallback'],
    ['<img src=x onerror="window.pwned=1">', '<img src=x onerror="window.pwned=1">', 'wards', 'fallback'],
    ['Data', 'Data', 'Герои', 'fallback'],
    ['Script', 'Script', 'Герои', 'fallback'],
    ['Bare', 'Bare', 'Герои', 'fallback'],
    ['Tie first', 'Tie first', 'Герои', 'fallback'],
  ]);
  assert.deepEqual(fake.callsOf('catalogLoad'), [[false]]);
  assert.equal(await fake.page.evaluate(() => window.pwned ?? null), null);
  await fake.page.click('.home-new-item >> nth=1');
  assert.deepEqual(await wardrobeActions(fake), ['cat=huds']);
});

test('the community catalog: its recent entries, then its newest, with their pictures; offline too, failed not', async () => {
  // Worked out apart from the page: recent ones first, each kind newest first, earlier in the catalog first on a tie.
  const recent = new Set(RECENT);
  const isRecent = (it) => recent.has(`${it.cat}|${it.name}`);
  const want = COMMUNITY.map((it, i) => [it, i])
    .sort(([a, i], [b, j]) => isRecent(b) - isRecent(a) || b.date - a.date || i - j).map(([it]) => it).slice(0, 8);
  assert.ok(want.some(isRecent) && !want.every(isRecent), 'the fixture mixes both kinds');
  for (const [answer, shown] of [[catalogAnswer(), true], [catalogAnswer({ offline: true }), true], [FAILED, false]]) {
    const fake = await home({ categories: CATEGORIES }, { handlers: { catalogLoad: answer }, beforeLoad: servePictures });
    await fake.page.waitForFunction(() => !document.querySelector('.home-new .home-loading'));
    if (!shown) {
      assert.equal(await fake.page.textContent('.home-new'), 'Каталог сейчас недоступен.');
      await fake.context.close();
      continue;
    }
    const hasPicture = (it) => !!it.variants[0].preview && !it.variants[0].video;
    await fake.page.waitForFunction((n) => [...document.querySelectorAll('.home-new-pic img')].filter((i) => i.complete && i.naturalWidth > 0).length === n,
      want.filter(hasPicture).length);
    assert.deepEqual(await tiles(fake), want.map((it) => [it.name, it.name, CATEGORIES[it.cat],
      hasPicture(it) ? [it.variants[0].preview, 'lazy', 'async', false] : 'fallback']));
    await fake.context.close();
  }
});

test('a picture that fails to load leaves the fallback', async () => {
  const fake = await home({}, { handlers: { catalogLoad: { ok: true, items: ITEMS.slice(0, 2), recent: [] } } });
  // The test policy refuses the https host and the files scheme does not answer here.
  await fake.page.waitForFunction(() => document.querySelectorAll('.home-new-item .home-pic-none').length === 2);
  assert.equal(await fake.page.locator('.home-new-item img').count(), 0);
});

test('catalog and news unavailable: no answer, a failed request, not ok, offline news, nothing in it', async () => {
  const CAT = 'Каталог сейчас недоступен.', NEWS = 'Новости не загрузились — проверь интернет.';
  const fail = () => { throw new Error('Нет сети'); };
  const cases = [
    [null, null],
    [fail, fail],
    [{ ok: false, error: 'нет зеркал' }, { ok: false, offline: true, error: 'нет сети', items: [{ title: 'old', date: 1 }] }],
    [{ ok: true, items: [], recent: [] }, { ok: true, items: [] }],
    [{ ok: true, items: null }, { ok: true, offline: true, items: [{ title: 'cached', date: 1, source: 'Steam' }] }],
  ];
  for (const [catalogLoad, newsLoad] of cases) {
    const fake = await home({}, { handlers: { catalogLoad, newsLoad } });
    await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
    assert.deepEqual(await fake.page.evaluate(() => [document.querySelector('.home-new').textContent, document.querySelector('.home-news').textContent]),
      [CAT, NEWS], JSON.stringify([catalogLoad, newsLoad]));
    await fake.context.close();
  }
});

const NEWS = [
  { date: Date.UTC(2026, 0, 14, 12), title: 'Gameplay Update 7.40', url: 'https://store.steampowered.com/news/app/570/1', source: 'Steam', official: true, patch: true, image: 'https://cdn.example/patch.jpg' },
  { date: Date.UTC(2026, 4, 3, 12), title: '<script>window.pwned=1</script>Patch notes', url: 'https://example.org/2', source: 'Cyberground', official: false, patch: true, image: 'http://cdn.example/plain.jpg' },
  { date: 0, title: 'No date', url: 'https://example.org/3', source: 'Dota 2 Blog', official: true, patch: false, image: null },
  { date: Date.UTC(2026, 0, 1), title: 'Fourth', url: 'https://example.org/4', source: 'x', official: true, patch: false, image: null },
];

const newsCards = (fake) => fake.page.evaluate(() => [...document.querySelectorAll('.home-news .home-news-item')].map((c) => [
  c.tagName, c.querySelector('.home-news-meta').textContent, c.querySelector('.home-news-title').textContent,
  c.querySelector('img')?.getAttribute('src') ?? null]));

test('news: three cards as text, dates in the page language, opened only through openExternal', async () => {
  for (const lang of ['ru', 'en']) {
    const fake = await home({}, { lang, handlers: { newsLoad: { ok: true, items: NEWS }, openExternal: true } });
    await keepPictures(fake);
    await fake.page.evaluate(() => window.__nav('support'));
    await fake.page.evaluate(() => window.__nav('home'));
    await fake.page.waitForSelector('.home-news-item');
    const [jan, may, patch] = lang === 'en' ? ['14 Jan', '3 May', 'Patch'] : ['14 янв.', '3 мая', 'Патч'];
    assert.deepEqual(await newsCards(fake), [
      ['BUTTON', `${jan} · ${patch}`, 'Gameplay Update 7.40', 'https://cdn.example/patch.jpg'],
      ['BUTTON', `${may} · Cyberground`, '<script>window.pwned=1</script>Patch notes', null],
      ['BUTTON', 'Dota 2 Blog', 'No date', null],
    ], lang);
    assert.equal(await fake.page.locator('.home a, .home script').count(), 0);
    await fake.page.click('.home-news-item >> nth=1');
    await fake.until((f) => f.callsOf('openExternal').length === 1);
    assert.deepEqual(fake.callsOf('openExternal'), [['https://example.org/2']]);
    assert.equal(fake.page.url().endsWith('/'), true, 'the page stays where it is');
    assert.deepEqual(fake.callsOf('newsLoad'), [[false], [false]]);
    assert.equal(await fake.page.evaluate(() => window.pwned ?? null), null);
    await fake.context.close();
  }
});

test('answers that arrive after the page was left are ignored', async () => {
  const load = gate(), news = gate();
  const fake = await home({}, { handlers: { catalogLoad: load.handler, newsLoad: news.handler } });
  await fake.until(() => load.waiting === 1 && news.waiting === 1);
  await fake.page.evaluate(() => window.__nav('profiles'));
  await fake.page.waitForSelector('.pcard');
  load.open(CATALOG);
  news.open({ ok: true, items: NEWS });
  await fake.page.waitForTimeout(100);
  assert.equal(await fake.page.locator('.home-new-item, .home-news-item, .home-hero').count(), 0);
  assert.deepEqual(fake.errors, []);
});

test('in English: every text of the page, plurals included', async () => {
  const fake = await home({
    mods: [on('A', { updatable: true }), off('B', { updatable: true })], settings: { favorites: ['A'] },
  }, { lang: 'en', handlers: { catalogLoad: { ok: false }, newsLoad: null } });
  await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
  const texts = await fake.page.evaluate(() => ({
    toolbar: document.querySelector('.toolbar').textContent,
    panel: [...document.querySelectorAll('.home-title, .home-text, .home-hero-actions')].map((e) => e.textContent),
    figures: [...document.querySelectorAll('.home-figure-label')].map((e) => e.textContent),
    cards: [...document.querySelectorAll('.home-card')].map((e) => e.textContent),
    groups: [...document.querySelectorAll('.home > .group-title')].map((e) => e.textContent),
    lists: [document.querySelector('.home-new').textContent, document.querySelector('.home-news').textContent],
  }));
  const cyrillic = JSON.stringify(texts).match(/[\u0400-\u04ff][^"]*/g);
  assert.deepEqual(cyrillic, null, 'no Russian left');
  assert.match(texts.cards[0], /^Mod updates2 mods can be updated: A, BUpdate all$/);
  assert.match(texts.cards[1], /1 mod saved/);
});

test('screenshots of every look and both languages', async () => {
  const mods = [on('Arcana Pudge', { updatable: true }), on('Новый интерфейс'), off('Шейдер', { updatable: true }), off('Ward', { updatable: true }), off('Music', { updatable: true })];
  const news = NEWS.map((n, i) => (i === 0 ? { ...n, image: SITE + '/news/patch.jpg' } : n));
  const handlers = { catalogLoad: catalogAnswer(), newsLoad: { ok: true, items: news } };
  for (const [ui, scheme] of [['kestrow', 'dark'], ['glass', 'light'], ['glass', 'dark'], ['classic', 'light']]) {
    for (const lang of ['ru', 'en']) {
      const fake = await home({ mods, settings: { ui, favorites: ['a', 'b'] }, totals: { size: 734 * 1024 * 1024, conflicts: 1 }, categories: CATEGORIES },
        { lang, handlers, colorScheme: scheme, reducedMotion: 'reduce', beforeLoad: servePictures });
      await fake.page.waitForSelector('.home-news-item');
      await fake.page.waitForSelector('.nav-indicator.ready', { state: 'attached' });
      // Nothing on the page runs wider than the content area.
      const overflow = await fake.page.evaluate(() => {
        const c = document.getElementById('content');
        return c.scrollWidth - c.clientWidth;
      });
      assert.equal(overflow, 0, `${ui} ${scheme} ${lang}`);
      await fake.screenshot(`home-${ui}-${scheme}-${lang}`);
      await fake.page.evaluate(() => document.getElementById('content').scrollTo(0, 10000));
      await fake.screenshot(`home-${ui}-${scheme}-${lang}-end`);
      assert.deepEqual(fake.errors.filter((e) => !/Content Security Policy|ERR_/.test(e)), []);
      await fake.context.close();
    }
  }
});
