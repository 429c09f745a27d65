// The home page against the fake back end: the newest catalog mods and their pictures, the news, their
// unavailable texts and dates in both languages, answers that come late, and the page in English.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import {
  openHome,
  gate,
  stubWardrobe,
  wardrobeActions,
  ITEMS,
  CATALOG,
  keepPictures,
  tiles,
  NEWS,
  newsCards,
  on,
  off,
} from './support/home.mjs';
import { ITEMS as COMMUNITY, RECENT, CATEGORIES, FAILED, catalogAnswer, servePictures } from './fixtures/catalog.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const home = (over, opts) => openHome(h, over, opts);

test('newest catalog mods: recent first, then newest; pictures only from https and zelv addresses', async () => {
  const load = gate();
  const fake = await home(
    { categories: { heroes: 'Герои', huds: 'Интерфейс', music: '' } },
    { handlers: { catalogLoad: load.handler } },
  );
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
    .sort(([a, i], [b, j]) => isRecent(b) - isRecent(a) || b.date - a.date || i - j)
    .map(([it]) => it)
    .slice(0, 8);
  assert.ok(want.some(isRecent) && !want.every(isRecent), 'the fixture mixes both kinds');
  for (const [answer, shown] of [
    [catalogAnswer(), true],
    [catalogAnswer({ offline: true }), true],
    [FAILED, false],
  ]) {
    const fake = await home(
      { categories: CATEGORIES },
      { handlers: { catalogLoad: answer }, beforeLoad: servePictures },
    );
    await fake.page.waitForFunction(() => !document.querySelector('.home-new .home-loading'));
    if (!shown) {
      assert.equal(await fake.page.textContent('.home-new'), 'Каталог сейчас недоступен.');
      await fake.close();
      continue;
    }
    const hasPicture = (it) => !!it.variants[0].preview && !it.variants[0].video;
    await fake.page.waitForFunction(
      (n) =>
        [...document.querySelectorAll('.home-new-pic img')].filter((i) => i.complete && i.naturalWidth > 0).length ===
        n,
      want.filter(hasPicture).length,
    );
    assert.deepEqual(
      await tiles(fake),
      want.map((it) => [
        it.name,
        it.name,
        CATEGORIES[it.cat],
        hasPicture(it) ? [it.variants[0].preview, 'lazy', 'async', false] : 'fallback',
      ]),
    );
    await fake.close();
  }
});

test('a picture that fails to load leaves the fallback', async () => {
  const fake = await home({}, { handlers: { catalogLoad: { ok: true, items: ITEMS.slice(0, 2), recent: [] } } });
  // The test policy refuses the https host and the files scheme does not answer here.
  await fake.page.waitForFunction(() => document.querySelectorAll('.home-new-item .home-pic-none').length === 2);
  assert.equal(await fake.page.locator('.home-new-item img').count(), 0);
});

test('catalog and news unavailable: no answer, a failed request, not ok, offline news, nothing in it', async () => {
  const CAT = 'Каталог сейчас недоступен.',
    NEWS = 'Новости не загрузились — проверь интернет.';
  const fail = () => {
    throw new Error('Нет сети');
  };
  const cases = [
    [null, null],
    [fail, fail],
    [
      { ok: false, error: 'нет зеркал' },
      { ok: false, offline: true, error: 'нет сети', items: [{ title: 'old', date: 1 }] },
    ],
    [
      { ok: true, items: [], recent: [] },
      { ok: true, items: [] },
    ],
    [
      { ok: true, items: null },
      { ok: true, offline: true, items: [{ title: 'cached', date: 1, source: 'Steam' }] },
    ],
  ];
  for (const [catalogLoad, newsLoad] of cases) {
    const fake = await home({}, { handlers: { catalogLoad, newsLoad } });
    await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
    assert.deepEqual(
      await fake.page.evaluate(() => [
        document.querySelector('.home-new').textContent,
        document.querySelector('.home-news').textContent,
      ]),
      [CAT, NEWS],
      JSON.stringify([catalogLoad, newsLoad]),
    );
    // The message takes the whole row, not one narrow column of the grid it replaces.
    assert.deepEqual(
      await fake.page.evaluate(() =>
        [...document.querySelectorAll('.home-empty')].map(
          (e) =>
            Math.round(e.getBoundingClientRect().width) === Math.round(e.parentElement.getBoundingClientRect().width),
        ),
      ),
      [true, true],
    );
    await fake.close();
  }
});

test('news: three cards as text, dates in the page language, opened only through openExternal', async () => {
  for (const lang of ['ru', 'en']) {
    const fake = await home({}, { lang, handlers: { newsLoad: { ok: true, items: NEWS }, openExternal: true } });
    await keepPictures(fake);
    await fake.page.evaluate(() => window.__nav('support'));
    await fake.page.evaluate(() => window.__nav('home'));
    await fake.page.waitForSelector('.home-news-item');
    const [jan, may, patch] = lang === 'en' ? ['14 Jan', '3 May', 'Patch'] : ['14 янв.', '3 мая', 'Патч'];
    assert.deepEqual(
      await newsCards(fake),
      [
        ['BUTTON', `${jan} · ${patch}`, 'Gameplay Update 7.40', 'https://cdn.example/patch.jpg'],
        ['BUTTON', `${may} · Cyberground`, '<script>window.pwned=1</script>Patch notes', null],
        ['BUTTON', 'Dota 2 Blog', 'No date', null],
      ],
      lang,
    );
    assert.equal(await fake.page.locator('.home a, .home script').count(), 0);
    await fake.page.click('.home-news-item >> nth=1');
    await fake.until((f) => f.callsOf('openExternal').length === 1);
    assert.deepEqual(fake.callsOf('openExternal'), [['https://example.org/2']]);
    assert.equal(fake.page.url().endsWith('/'), true, 'the page stays where it is');
    assert.deepEqual(fake.callsOf('newsLoad'), [[false], [false]]);
    assert.equal(await fake.page.evaluate(() => window.pwned ?? null), null);
    await fake.close();
  }
});

test('answers that arrive after the page was left are ignored', async () => {
  const load = gate(),
    news = gate();
  const fake = await home({}, { handlers: { catalogLoad: load.handler, newsLoad: news.handler } });
  await fake.until(() => load.waiting === 1 && news.waiting === 1);
  await fake.page.evaluate(() => window.__nav('profiles'));
  await fake.page.waitForSelector('.pcard');
  load.open(CATALOG);
  news.open({ ok: true, items: NEWS });
  await fake.settled();
  assert.equal(await fake.page.locator('.home-new-item, .home-news-item, .home-hero').count(), 0);
  assert.deepEqual(fake.errors, []);
});

test('in English: every text of the page, plurals included', async () => {
  const fake = await home(
    {
      mods: [on('A', { updatable: true }), off('B', { updatable: true })],
      settings: { favorites: ['A'] },
    },
    { lang: 'en', handlers: { catalogLoad: { ok: false }, newsLoad: null } },
  );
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
