// The wardrobe against the fake back end and the catalog fixture: section tiles, heroes, search,
// favourites, the random look, and a catalog that is offline or cannot be reached.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { ITEMS, OWNED, byCat, catalogAnswer, wardrobeView, RANDOM_INFO } from './fixtures/catalog.mjs';
import { opener, text, texts, cardIds, card, cardsShown, pageErrors } from './fixtures/wardrobe-page.mjs';

let h, wardrobe;
before(async () => {
  h = await harness();
  wardrobe = opener(h);
});
after(() => h.close());

test('section tiles: counts, worn marks, pictures, and sections without anything left out', async () => {
  const fake = await wardrobe();
  await fake.page.waitForFunction(() => document.querySelector('.tb-sub')?.textContent.includes('каталоге'));
  assert.equal(await text(fake, '.tb-sub'), '120 модов в каталоге · 8 скачано');
  const tiles = await fake.page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.tiles .tile')].map((el) => [
        el.dataset.cat,
        {
          count: el.querySelector('.tile-count')?.textContent ?? null,
          worn: el.querySelector('.tile-worn')?.textContent ?? null,
          img: el.querySelector('.tile-img')?.getAttribute('src') ?? null,
        },
      ]),
    ),
  );
  const keys = Object.keys(tiles);
  assert.deepEqual(keys.slice(0, 2), ['all', 'heroes']);
  assert.ok(!keys.includes('weather') && !keys.includes('other'), 'sections with nothing get no tile');
  // Own files only: a tile counted from them, with no catalog picture.
  assert.deepEqual(tiles.optimization, {
    count: '1',
    worn: '1 надето',
    img: 'https://velquin-community.github.io/velquin/assets/previews/categories/optimization.webp',
  });
  assert.deepEqual(tiles.all, { count: '122', worn: '4 надето', img: null });
  // 40 + 8 + 6 + 4 catalog items of the hero sections and one own hero mod; the worn mod's own picture first.
  assert.deepEqual(tiles.heroes, {
    count: '59',
    worn: '1 надето',
    img: 'https://velquin-community.github.io/velquin/library/c1.jpg',
  });
  assert.deepEqual(tiles.huds, { count: '10', worn: '1 надето', img: byCat('huds')[0].variants[0].preview });
  // The first background is a video: the first picture preview is taken instead.
  assert.equal(tiles.backgrounds.img, byCat('backgrounds')[1].variants[0].preview);
  assert.equal(tiles.terrains.worn, null);
  await fake.page.waitForSelector('.tile[data-cat="terrains"].loaded');

  // Tiles open their views; the catalog is asked for once while switching between them.
  await fake.page.click('.tile[data-cat="huds"]');
  await cardsShown(fake, 10);
  assert.equal(await text(fake, '.toolbar h1'), 'Интерфейс');
  await fake.page.click('.back-btn');
  await fake.page.click('.tile[data-cat="heroes"]');
  await fake.page.waitForSelector('.hero-card');
  assert.equal(fake.callsOf('catalogLoad').length, 1);
  // Leaving and opening the wardrobe again asks again.
  await fake.page.evaluate(() => window.__nav('mods'));
  await fake.page.evaluate(() => window.__nav('wardrobe'));
  await fake.until((f) => f.callsOf('catalogLoad').length === 2);
  assert.deepEqual(pageErrors(fake), []);
});

test('heroes grid: worn first, a hero known only from a library mod, search and opening a hero', async () => {
  const fake = await wardrobe({ action: 'heroes' });
  await fake.page.waitForFunction(() => document.querySelectorAll('.hero-card').length > 9);
  const heroes = await fake.page.evaluate(() =>
    [...document.querySelectorAll('.hero-card')].map((c) => ({
      id: c.dataset.hero,
      worn: c.classList.contains('worn'),
      img: c.querySelector('img')?.getAttribute('src') ?? null,
    })),
  );
  assert.deepEqual(
    heroes
      .filter((x) => x.worn)
      .map((x) => x.id)
      .sort(),
    [OWNED.wornHero.heroes[0], 'axe'].sort(),
  );
  assert.ok(
    heroes.slice(0, 2).every((x) => x.worn),
    'worn heroes lead',
  );
  const marci = heroes.find((x) => x.id === 'marci');
  assert.equal(marci.img, 'https://cdn.cloudflare.steamstatic.com/apps/dota2/images/dota_react/heroes/marci.png');
  const search = fake.page.locator('.toolbar .search input');
  await search.fill('MARC');
  await fake.page.waitForFunction(() => document.querySelectorAll('.hero-card').length === 1);
  await search.fill('zzz');
  await fake.page.waitForSelector('.hero-grid .empty');
  await search.fill('');
  await fake.page.click('.hero-card[data-hero="lina"]');
  await fake.page.waitForSelector('.grid .ccard');
  assert.equal(await text(fake, '.toolbar h1'), 'Lina');
  const ids = await cardIds(fake);
  assert.ok(ids.length > 0 && ids.every((id) => ITEMS.find((i) => i.id === id).heroes.includes('lina')));
  await fake.page.click('.back-btn');
  await fake.page.waitForSelector('.hero-card');
  assert.equal(await text(fake, '.toolbar h1'), 'Герои');
  // Opened from elsewhere before the catalog has come, the hero gets its name once it does.
  const direct = await wardrobe({ action: 'hero=lina' });
  await direct.page.waitForFunction(() => document.querySelector('.toolbar h1')?.textContent === 'Lina');
  assert.equal(await text(direct, '.back-btn'), 'Герои');
});

test('typing in the home search opens everything with the search applied', async () => {
  const fake = await wardrobe();
  await fake.page.locator('.toolbar .search input').fill('LINA');
  await fake.page.waitForSelector('.grid .ccard');
  assert.equal(await text(fake, '.toolbar h1'), 'Всё');
  assert.equal(await fake.page.inputValue('.toolbar .search input'), 'lina');
  await cardsShown(fake, ITEMS.filter((i) => i.heroes.includes('lina')).length);
  // Hero names and category labels are searched too, not only names and groups.
  for (const [query, want] of [
    ['marci', ['lib:own2']],
    ['слабых', ['lib:own1']],
  ]) {
    await fake.page.locator('.toolbar .search input').fill(query);
    await fake.page.waitForFunction(
      (w) => [...document.querySelectorAll('.grid .ccard')].map((c) => c.dataset.id).join() === w,
      want.join(),
    );
  }
  await fake.page.locator('.toolbar .search input').fill('набор 2');
  await fake.page.waitForFunction(() =>
    [...document.querySelectorAll('.ccard-sub')].every((s) => s.textContent.includes('Набор 2')),
  );
  await fake.page.click('.back-btn');
  await fake.page.waitForSelector('.tiles .tile');
});

test('two quick hearts both become favourites before the settings come back', async () => {
  const fake = await wardrobe({ action: 'cat=terrains' });
  await cardsShown(fake, 12);
  const [a, b] = byCat('terrains');
  await fake.page.hover(card(a.id));
  await fake.page.click(card(a.id) + ' .fav-btn');
  await fake.page.hover(card(b.id));
  await fake.page.click(card(b.id) + ' .fav-btn');
  const sent = fake.callsOf('updateSettings');
  assert.deepEqual(
    sent.map((args) => args[0].favorites),
    [[a.id], [a.id, b.id]],
  );
  assert.equal(await fake.page.getAttribute(card(b.id) + ' .fav-btn', 'title'), 'Убрать из избранного');
  assert.equal(await fake.page.$$eval('.sheet', (s) => s.length), 0, 'the heart does not open the sheet');
  await fake.page.click('.cat-tools .seg:has-text("Избранное")');
  // The second one is downloaded, so it leads.
  assert.equal(b.id, OWNED.secondVariant.id);
  assert.deepEqual(await cardIds(fake), [b.id, a.id]);
  await fake.page.click(card(a.id) + ' .fav-btn');
  assert.deepEqual(fake.callsOf('updateSettings').at(-1)[0].favorites, [b.id]);
  // The favourites route starts from the settings of the view.
  const again = await wardrobe({ view: wardrobeView({ favorites: [b.id] }), action: 'fav' });
  await cardsShown(again, 1);
  assert.deepEqual(await cardIds(again), [b.id]);
});

test('the random look: sections, switch, checking two sections, rolling', async () => {
  const picks = [
    { id: 'c1', name: OWNED.wornHero.name, image: null, group: 'Скины героев' },
    { id: 'gone', name: 'Старый HUD', image: 'javascript:alert(1)', group: 'Интерфейс' },
  ];
  let release;
  const fake = await wardrobe({
    random: { ...RANDOM_INFO, last: { picks: picks.slice(0, 1) } },
    handlers: {
      randomRoll: () =>
        new Promise((r) => {
          release = () => r({ ok: true, picks });
        }),
    },
  });
  await fake.page.click('.random-btn');
  await fake.page.waitForSelector('.sheet .scan-row');
  assert.deepEqual(await texts(fake, '.sheet .scan-row .muted'), ['2 героя · 5 скинов', '3 мода', '2 мода']);
  assert.deepEqual(await texts(fake, '.random-pick b'), [OWNED.wornHero.name]);
  await fake.page.click('.scan-row[data-group="terrains"]');
  await fake.page.click('.scan-row[data-group="huds"]');
  await fake.page.click('.scan-row[data-group="heroes"]');
  assert.deepEqual(fake.callsOf('randomSet'), [
    [{ groups: ['heroes', 'terrains'] }],
    [{ groups: ['heroes', 'terrains', 'huds'] }],
    [{ groups: ['terrains', 'huds'] }],
  ]);
  await fake.page.click('.sheet .switch');
  assert.deepEqual(fake.callsOf('randomSet').at(-1), [{ enabled: true }]);
  await fake.page.click('.sheet button:has-text("Крутить сейчас")');
  await fake.page.waitForSelector('.sheet .btn.rolling:disabled');
  release();
  await fake.page.waitForFunction(() => document.querySelectorAll('.random-pick').length === 2);
  assert.equal(
    await fake.page.$$eval('.random-pick img', (imgs) => imgs.filter((i) => i.src.startsWith('javascript')).length),
    0,
  );
  assert.equal(
    await fake.page.$eval('.sheet .btn.primary', (b) => b.disabled || b.classList.contains('rolling')),
    false,
  );

  // No section with two mods: the hint and a disabled roll.
  const bare = await wardrobe({ random: { ...RANDOM_INFO, groups: [], clean: true } });
  await bare.page.click('.random-btn');
  await bare.page.waitForSelector('.sheet .scan-wait');
  assert.equal(await bare.page.isDisabled('.sheet button:has-text("Крутить сейчас")'), true);
  assert.equal(await text(bare, '.sheet .banner-title'), 'Включён профиль «Чистая Dota»');
  // The button follows the setting of the view.
  await bare.page.keyboard.press('Escape');
  await bare.setView(wardrobeView({ random: { enabled: true, last: null } }));
  await bare.page.waitForSelector('.random-btn.on');
});

test('offline and failed catalogs: banners, subtitle, empty texts and retry', async () => {
  const offline = await wardrobe({ catalog: 'offline' });
  await offline.page.waitForSelector('.banner');
  assert.deepEqual(await texts(offline, '.banner .banner-title, .banner .banner-sub'), [
    'Нет связи с каталогом',
    'Показываю сохранённую копию каталога.',
  ]);

  let answer = { ok: false };
  const failed = await wardrobe({ catalog: () => answer });
  await failed.page.waitForSelector('.banner');
  assert.deepEqual(await texts(failed, '.banner .banner-title, .banner .banner-sub'), [
    'Каталог недоступен',
    'Показываю только скачанные моды. Проверь интернет.',
  ]);
  assert.equal(await text(failed, '.tb-sub'), '8 модов скачано');
  // The library alone: downloads from the catalog are shown as well as own files.
  assert.deepEqual(
    await failed.page.$$eval('.tile', (t) =>
      t.map((x) => [x.dataset.cat, x.querySelector('.tile-count')?.textContent]),
    ),
    [
      ['all', '8'],
      ['heroes', '3'],
      ['terrains', '1'],
      ['huds', '1'],
      ['backgrounds', '1'],
      ['couriers', '1'],
      ['optimization', '1'],
    ],
  );
  await failed.page.click('.tile[data-cat="all"]');
  await cardsShown(failed, 8);
  assert.equal(await failed.page.textContent(card('lib:c1') + ' .ccard-actions'), 'Надето');
  await failed.page.click('.cat-tools .seg:has-text("Скачанные")');
  await failed.page.locator('.toolbar .search input').fill('нет такого');
  await failed.page.waitForSelector('.empty:not([hidden])');
  assert.equal(await text(failed, '.empty p'), 'Здесь пока ничего не скачано.');
  await failed.page.click('.cat-tools .seg:has-text("Все")');
  await failed.page.waitForFunction(
    () => document.querySelector('.empty p')?.textContent === 'Попробуй другое название или фильтр.',
  );
  await failed.page.click('.back-btn');
  answer = catalogAnswer();
  await failed.page.click('.banner button:has-text("Повторить")');
  await failed.page.waitForFunction(() => !document.querySelector('.banner'));
  assert.deepEqual(failed.callsOf('catalogLoad'), [[false], [true]]);

  const empty = await wardrobe({ catalog: 'failed', action: 'cat=wards' });
  await empty.page.waitForFunction(
    () => document.querySelector('.empty p')?.textContent === 'Каталог недоступен — проверь интернет.',
  );
});
