// The wardrobe's list and item sheet against the fake back end and the catalog fixture: paging, actions
// driven by tasks and the library, variants, sorting, the built-in profile's guard, data kept as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { mod } from './support/views.mjs';
import { ITEMS, OWNED, byCat, catalogAnswer, libraryMods, wardrobeView, task } from './fixtures/catalog.mjs';
import { opener, text, texts, cardIds, card, cardsShown, pageErrors } from './fixtures/wardrobe-page.mjs';

let h, wardrobe;
before(async () => {
  h = await harness();
  wardrobe = opener(h);
});
after(() => h.close());

test('paging: 100 matching items show 48, then 96, then 100 cards', async () => {
  const items = ITEMS.slice(0, 100);
  const fake = await wardrobe({
    view: wardrobeView({ mods: [] }),
    catalog: () => catalogAnswer({ items }),
    action: 'all',
  });
  await cardsShown(fake, 48);
  for (const n of [96, 100]) {
    await fake.page.evaluate(() => {
      const c = document.getElementById('content');
      c.scrollTop = c.scrollHeight;
    });
    await cardsShown(fake, n);
  }
  assert.deepEqual(
    await cardIds(fake),
    items.map((i) => i.id),
  );
  assert.equal(await text(fake, '.tb-sub'), '100 модов · 0 скачано · 0 надето');
});

test('actions follow the tasks and the library: download, progress, cancel, put on, update', async () => {
  const item = byCat('terrains')[0];
  const key = item.variants[0].key;
  const fake = await wardrobe({ action: 'cat=terrains' });
  await cardsShown(fake, 12);
  const c = card(item.id);
  const action = () => fake.page.$eval(c + ' .ccard-actions', (el) => el.textContent);
  assert.equal(await action(), 'Скачать');
  await fake.page.click(c + ' .ccard-actions button');
  assert.deepEqual(fake.callsOf('catalogInstall'), [[key]]);
  assert.equal(await fake.page.$$eval('.sheet', (s) => s.length), 0, 'an action does not open the sheet');

  await fake.emit('tasks', [task(key, null)]);
  assert.equal(await fake.page.textContent(c + ' .pill-text'), 'Ставлю…');
  await fake.page.evaluate((s) => {
    window.__pill = document.querySelector(s + ' .progress-pill');
  }, c);
  await fake.emit('tasks', [task(key, 0.416)]);
  assert.equal(await fake.page.textContent(c + ' .pill-text'), '42%');
  assert.equal(
    await fake.page.evaluate((s) => window.__pill === document.querySelector(s + ' .progress-pill'), c),
    true,
    'updated in place',
  );
  // The open sheet shows the same download.
  await fake.page.click(c + ' .ccard-title');
  await fake.page.waitForSelector('.sheet .progress-pill');
  assert.equal(await fake.page.textContent('.sheet .pill-text'), '42%');
  await fake.page.click('.sheet .progress-pill button');
  await fake.page.click('.sheet .progress-pill button', { force: true }).catch(() => {});
  assert.deepEqual(fake.callsOf('cancelTask'), [[task(key).id]]);
  await fake.page.keyboard.press('Escape');

  // Downloaded: the task is gone and the mod is in the library.
  const installed = mod({
    id: 'n1',
    name: item.name,
    category: 'terrains',
    catalogKey: key,
    source: { type: 'catalog' },
  });
  const mods = [...libraryMods(), installed];
  await fake.emit('tasks', []);
  await fake.setView(wardrobeView({ mods }));
  await fake.page.waitForFunction((s) => document.querySelector(s + ' .ccard-actions')?.textContent === 'Надеть', c);
  assert.equal(await fake.page.textContent(c + ' .ccard-badge'), 'Скачано');
  await fake.page.click(c + ' .ccard-actions button');
  assert.deepEqual(fake.callsOf('toggle'), [['n1', true]]);

  await fake.page.mouse.move(0, 0);
  const cases = [
    [{ enabled: true }, 'Надето', 'Надето', true],
    [{ enabled: true, updatable: true }, 'Обновить', 'Надето', true],
    [{ enabled: false, updatable: true }, 'Обновить', 'Скачано', false],
  ];
  for (const [over, act, badge, worn] of cases) {
    await fake.setView(wardrobeView({ mods: [...libraryMods(), { ...installed, ...over }] }));
    await fake.page.waitForFunction(
      ([s, a, b]) =>
        document.querySelector(s + ' .ccard-actions')?.textContent === a &&
        document.querySelector(s + ' .ccard-badge')?.textContent === b,
      [c, act, badge],
    );
    assert.equal(await fake.page.$eval(c, (el) => el.classList.contains('is-worn')), worn);
  }
  await fake.page.click(c + ' .ccard-actions button');
  assert.deepEqual(fake.callsOf('updateMod'), [['n1']]);
});

test('"New" loses an item as soon as its download joins the library, and a first own file shows up', async () => {
  const item = byCat('wards')[0];
  const fake = await wardrobe({ view: wardrobeView({ mods: [] }), action: 'cat=wards' });
  await cardsShown(fake, 8);
  await fake.page.click('.cat-tools .seg:has-text("Новые")');
  await fake.setView(wardrobeView({ mods: [mod({ id: 'w1', category: 'wards', catalogKey: item.variants[0].key })] }));
  await cardsShown(fake, 7);
  assert.ok(!(await cardIds(fake)).includes(item.id));
  await fake.page.click('.cat-tools .seg:has-text("Все")');
  await fake.setView(
    wardrobeView({
      mods: [
        mod({ id: 'w1', category: 'wards', catalogKey: item.variants[0].key }),
        mod({ id: 'own', name: 'Свои варды', category: 'wards' }),
      ],
    }),
  );
  await cardsShown(fake, 9);
  assert.ok((await cardIds(fake)).includes('lib:own'));
  assert.equal(await fake.page.textContent(card('lib:own') + ' .ccard-sub'), 'свой файл');
});

test('variants: the installed one is shown first; choosing one changes the card and the sheet', async () => {
  const item = OWNED.secondVariant;
  const fake = await wardrobe({ action: 'cat=terrains' });
  await cardsShown(fake, 12);
  const c = card(item.id);
  const state = () =>
    fake.page.$eval(c, (el) => ({
      active: [...el.querySelectorAll('.variant')].findIndex((b) => b.classList.contains('active')),
      have: [...el.querySelectorAll('.variant')].map((b) => b.classList.contains('have')),
      labels: [...el.querySelectorAll('.variant')].map((b) => [b.textContent, b.title]),
      badge: el.querySelector('.ccard-badge')?.textContent ?? null,
      action: el.querySelector('.ccard-actions').textContent,
      img: el.querySelector('.media img')?.getAttribute('src') ?? null,
    }));
  assert.deepEqual(await state(), {
    active: 1,
    have: [false, true],
    labels: [
      [item.variants[0].label, item.variants[0].label],
      ['2', 'Вариант 2'],
    ],
    badge: 'Скачано',
    action: 'Надеть',
    img: item.variants[1].preview,
  });
  await fake.page.click(c + ' .variant >> nth=0');
  assert.equal(await fake.page.$$eval('.sheet', (s) => s.length), 0);
  const first = await state();
  assert.deepEqual(
    [first.active, first.badge, first.action, first.img],
    [0, null, 'Скачать', item.variants[0].preview],
  );
  await fake.page.click(c + ' .ccard-title');
  await fake.page.waitForSelector('.sheet .variants.big');
  await fake.page.click('.sheet .variant >> nth=1');
  await fake.page.waitForFunction(() => document.querySelector('.sheet .sheet-action')?.textContent === 'Надеть');
  assert.equal((await state()).active, 1);
  await fake.page.click('.sheet .sheet-action button');
  assert.deepEqual(fake.callsOf('toggle'), [['c3', true]]);
});

test('sorting by name and back restores the catalog order within each group', async () => {
  const fake = await wardrobe({ action: 'all' });
  await cardsShown(fake, 48);
  const initial = await cardIds(fake);
  // Worn first (catalog order among them, own files ahead of the catalog), then the other owned ones.
  assert.deepEqual(initial.slice(0, 6), [
    'lib:own1',
    OWNED.wornHero.id,
    OWNED.updatableWorn.id,
    OWNED.wornBackground.id,
    'lib:own2',
    OWNED.ownedHero.id,
  ]);
  const sortBy = async (label) => {
    await fake.page.click('.cat-tools .icon-btn[title="Сортировка"]');
    await fake.page.click(`.popover .menu-item:has-text("${label}")`);
  };
  await sortBy('По названию');
  const named = await cardIds(fake);
  const names = named.map((id) => (id.startsWith('lib:') ? null : ITEMS.find((i) => i.id === id).name)).filter(Boolean);
  assert.deepEqual(
    names,
    [...names].sort((a, b) => a.localeCompare(b)),
  );
  await sortBy('Сначала новые');
  const dated = await cardIds(fake);
  const recent = catalogAnswer().recent;
  const leading = dated
    .slice(0, recent.length)
    .map((id) => ITEMS.find((i) => i.id === id))
    .map((i) => `${i.cat}|${i.name}`);
  assert.deepEqual(leading.sort(), [...recent].sort());
  await sortBy('Сначала надетые');
  assert.deepEqual(await cardIds(fake), initial);
  await fake.page.click('.cat-tools .icon-btn[title="Сортировка"]');
  assert.deepEqual(await texts(fake, '.popover .menu-item.active'), ['Сначала надетые']);
});

test('the built-in profile: putting on is refused with a hint, taking off is sent', async () => {
  const fake = await wardrobe({ view: wardrobeView({ activeProfile: 'clean' }), action: 'all' });
  await cardsShown(fake, 48);
  await fake.page.click(card(OWNED.ownedHero.id) + ' .ccard-actions button');
  await fake.page.waitForSelector(
    '.toast.info:has-text("Сейчас включён профиль «Чистая Dota» — выбери другой профиль, чтобы надевать моды")',
  );
  assert.deepEqual(fake.callsOf('toggle'), []);
  await fake.page.hover(card(OWNED.wornHero.id) + ' .worn-btn');
  assert.equal(await fake.page.textContent(card(OWNED.wornHero.id) + ' .worn-btn'), 'Снять');
  await fake.page.click(card(OWNED.wornHero.id) + ' .worn-btn');
  assert.deepEqual(fake.callsOf('toggle'), [['c1', false]]);
});

test('catalog data stays text, unsafe picture addresses are not loaded, dates follow the language', async () => {
  const evil = '<img src=x onerror="window.pwned=1">';
  const base = byCat('river')[0];
  const items = [
    {
      ...base,
      id: 'river/x/evil',
      name: evil,
      group: evil,
      tags: ['anime'],
      date: Date.UTC(2026, 0, 14) / 1000,
      variants: [{ ...base.variants[0], preview: 'http://example.org/a.jpg' }],
    },
    { ...base, id: 'river/x/js', name: 'JS', variants: [{ ...base.variants[0], preview: 'javascript:alert(1)' }] },
    {
      ...base,
      id: 'river/x/ok',
      name: 'OK',
      variants: [{ ...base.variants[0], preview: 'https://velquin-community.github.io/velquin/x.jpg' }],
    },
  ];
  for (const [lang, date, label] of [
    ['ru', 'добавлен 14 января 2026 г.', 'аниме'],
    ['en', 'added 14 January 2026', 'anime'],
  ]) {
    const fake = await wardrobe({ lang, catalog: () => catalogAnswer({ items }), action: 'cat=river' });
    await cardsShown(fake, 3);
    assert.equal(await fake.page.textContent(card('river/x/evil') + ' .ccard-title'), evil);
    assert.deepEqual(await fake.page.$$eval('.grid .media img', (imgs) => imgs.map((i) => i.getAttribute('src'))), [
      'https://velquin-community.github.io/velquin/x.jpg',
    ]);
    await fake.page.click(card('river/x/evil') + ' .ccard-title');
    await fake.page.waitForSelector('.sheet .item-meta');
    assert.ok((await fake.page.textContent('.sheet .item-meta')).endsWith(date), lang);
    assert.deepEqual(await texts(fake, '.sheet .chip.static'), [label]);
    await fake.page.click('.sheet button:has-text("' + (lang === 'en' ? 'On the website' : 'На сайте') + '")');
    assert.deepEqual(fake.callsOf('openExternal'), [['https://velquin-community.github.io/velquin/?category=river']]);
    assert.equal(await fake.page.evaluate(() => window.pwned ?? null), null);
    assert.deepEqual(pageErrors(fake), []);
  }
});

test('category bar and hero picker: the largest sections, the rest behind "Ещё", choosing and clearing a hero', async () => {
  const fake = await wardrobe({ action: 'all' });
  await cardsShown(fake, 48);
  const chips = () =>
    fake.page.$$eval('.cat-bar > .chip', (cs) =>
      cs.map((c) => [
        c.dataset.cat ?? 'more',
        c.querySelector('.chip-count').textContent,
        c.classList.contains('active'),
      ]),
    );
  // 41 hero skins (one own), then 12 landscapes, 10 interfaces, 10 couriers, 8 wards; 8 more sections.
  assert.deepEqual(await chips(), [
    ['all', '122', true],
    ['heroes', '41', false],
    ['terrains', '12', false],
    ['huds', '10', false],
    ['couriers', '10', false],
    ['wards', '8', false],
    ['more', '8', false],
  ]);
  await fake.page.click('.cat-bar .chip.ghost');
  await fake.page.click('.popover .chip[data-cat="river"]');
  assert.deepEqual((await chips()).slice(-2), [
    ['river', '2', true],
    ['more', '8', false],
  ]);
  await cardsShown(fake, 2);

  await fake.page.click('.cat-bar .chip[data-cat="all"]');
  await fake.page.click('.hero-pick');
  const input = fake.page.locator('.popover .pop-search');
  await input.waitFor();
  await fake.page.waitForFunction(() => document.activeElement?.classList.contains('pop-search'));
  await input.fill('wind');
  await input.press('Enter');
  const windranger = ITEMS.filter((i) => i.heroes.includes('windrunner')).map((i) => i.id);
  await cardsShown(fake, windranger.length);
  assert.deepEqual((await cardIds(fake)).sort(), windranger.sort());
  assert.equal(await fake.page.textContent('.hero-pick'), 'Windranger');
  await fake.page.click('.hero-pick .hero-clear');
  await cardsShown(fake, 48);
  assert.equal(await fake.page.$$eval('.popover', (p) => p.length), 0, 'clearing does not open the picker');
  assert.equal(await fake.page.textContent('.hero-pick'), 'Герой');

  // On a hero's own view the bar holds up to six sections besides "Все", and there is no hero picker.
  const cats = ['heroes', 'terrains', 'huds', 'couriers', 'wards', 'music', 'river', 'announcers'];
  const items = cats.flatMap((cat, k) =>
    byCat(cat)
      .slice(0, 8 - k)
      .map((i) => ({ ...i, heroes: ['axe'] })),
  );
  const hero = await wardrobe({
    view: wardrobeView({ mods: [] }),
    catalog: () => catalogAnswer({ items }),
    action: 'hero=axe',
  });
  await cardsShown(hero, items.length);
  assert.deepEqual(await hero.page.$$eval('.cat-bar > .chip', (cs) => cs.map((c) => c.dataset.cat ?? 'more')), [
    'all',
    ...cats.slice(0, 6),
    'more',
  ]);
  assert.equal(await hero.page.$$eval('.hero-pick', (p) => p.length), 0);
});

test('item sheet: opened by Enter, hero chips lead to the hero, the priority note, an own file leads to the mods page', async () => {
  const hud = byCat('huds')[0];
  const fake = await wardrobe({ action: 'cat=huds' });
  await cardsShown(fake, 10);
  await fake.page.focus(card(hud.id));
  await fake.page.keyboard.press('Enter');
  await fake.page.waitForSelector('.sheet .item-body');
  assert.equal(await text(fake, '.sheet h2'), hud.name);
  assert.equal(await text(fake, '.sheet .note'), 'Такие моды ставятся наверх списка — они должны перекрывать другие.');
  await fake.page.keyboard.press('Escape');
  await fake.page.waitForFunction(() => !document.querySelector('.sheet'));

  await fake.page.evaluate(() => window.__nav('wardrobe', 'all'));
  await cardsShown(fake, 48);
  await fake.page.click(card(OWNED.wornHero.id) + ' .ccard-title');
  assert.deepEqual(await texts(fake, '.sheet .chip.clickable'), ['Anti-Mage', 'Axe']);
  assert.equal(await fake.page.$$eval('.sheet .note', (n) => n.length), 0);
  await fake.page.click('.sheet .chip.clickable[data-hero="axe"]');
  await fake.page.waitForFunction(() => document.querySelector('.toolbar h1')?.textContent === 'Axe');
  assert.deepEqual(await cardIds(fake), [OWNED.wornHero.id], 'the heroes found in the download count');

  await fake.page.click('.back-btn');
  await fake.page.click(card('lib:own1') + ' .ccard-title');
  assert.match(await text(fake, '.sheet .item-meta'), /свой файл$/);
  await fake.page.click('.sheet button:has-text("Мои моды")');
  await fake.page.waitForSelector('.nav-item.active[data-page="mods"]');
  // The sheet fades out before it goes.
  await fake.page.waitForFunction(() => !document.querySelector('.sheet'));
});

test('"Свой файл" adds to the section shown: its own, the hero sections on a hero, none on everything', async () => {
  for (const [action, want] of [
    ['cat=terrains', 'terrains'],
    ['hero=axe', 'heroes'],
    ['all', null],
  ]) {
    const fake = await wardrobe({ action });
    await fake.page.waitForSelector('.grid .ccard');
    await fake.page.click('.toolbar button:has-text("Свой файл")');
    assert.deepEqual(fake.callsOf('pickFiles'), [[want]], action);
    await fake.close();
  }
});

test('a video preview plays in place of the picture while the pointer rests on it; only https: and zelv: addresses load', async () => {
  const base = byCat('river')[0];
  const clip = (id, preview) => ({
    ...base,
    id: 'river/x/' + id,
    name: id,
    variants: [{ ...base.variants[0], key: 'river/' + id, preview, video: true }],
  });
  const items = [
    clip('https', 'https://velquin-community.github.io/velquin/clip.webm'),
    clip('zelv', 'zelv://localhost/library/clip.webm'),
    clip('http', 'http://velquin-community.github.io/velquin/clip.webm'),
    clip('js', 'javascript:alert(1)'),
    clip('data', 'data:video/webm;base64,AAAA'),
  ];
  const fake = await wardrobe({ catalog: () => catalogAnswer({ items }) });
  // Every address a video is given to load.
  await fake.page.evaluate(() => {
    window.__videoSrcs = [];
    const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
    Object.defineProperty(HTMLMediaElement.prototype, 'src', {
      ...src,
      set(v) {
        window.__videoSrcs.push(v);
        src.set.call(this, v);
      },
    });
    window.__nav('wardrobe', 'cat=river');
  });
  await cardsShown(fake, items.length);
  assert.deepEqual(await fake.page.evaluate(() => window.__videoSrcs), [
    items[0].variants[0].preview,
    items[1].variants[0].preview,
  ]);
  // The files scheme is the program's own: here it cannot load, and the fallback icon stays.
  await fake.page.waitForFunction((s) => !document.querySelector(s + ' video'), card('river/x/zelv'));
  assert.equal(await fake.page.$$eval('.grid .media video', (v) => v.length), 1);

  const c = card('river/x/https');
  // What the user sees at the middle of the card's picture, and how far the clip has played.
  const look = () =>
    fake.page.$eval(c + ' .media', (m) => {
      const r = m.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      const v = m.querySelector('video');
      return {
        top: top?.tagName ?? null,
        visible: getComputedStyle(v).opacity === '1',
        paused: v.paused,
        time: v.currentTime,
      };
    });
  // The first frame stands still in place of the fallback icon until the pointer comes.
  await fake.page.waitForSelector(c + ' .media.loaded');
  await fake.page.waitForFunction(
    (s) => getComputedStyle(document.querySelector(s + ' .media video')).opacity === '1',
    c,
  );
  assert.deepEqual(await look(), { top: 'VIDEO', visible: true, paused: true, time: 0 });
  await fake.page.hover(c + ' .media');
  await fake.page.waitForFunction((s) => document.querySelector(s + ' .media video').currentTime > 0.3, c);
  assert.equal((await look()).paused, false);
  await fake.screenshot('wardrobe-video-hover');
  await fake.page.mouse.move(2, 2);
  await fake.page.waitForFunction((s) => document.querySelector(s + ' .media video').paused, c);
  const left = await look();
  assert.equal(left.top, 'VIDEO', 'the stopped frame stays in place');
  assert.equal(left.visible, true);

  // In the sheet the clip plays by itself and goes on when the pointer leaves.
  await fake.page.click(c + ' .ccard-title');
  await fake.page.waitForFunction(() => document.querySelector('.sheet .media.big video')?.currentTime > 0.3);
  await fake.page.mouse.move(2, 2);
  const t0 = await fake.page.$eval('.sheet .media.big video', (v) => v.currentTime);
  await fake.page.waitForFunction((t) => document.querySelector('.sheet .media.big video').currentTime > t + 0.2, t0);
  assert.deepEqual(pageErrors(fake), []);
});

test('a failed download or update is asked for once and leaves the card and the sheet usable, with the error told', async () => {
  const install = byCat('terrains')[0];
  const update = OWNED.updatableOff;
  // The back end's ways to fail: the request itself fails; a refusal ({ok: false}); the task runs and
  // ends failed, the back end telling why in a toast ({ok: false, error}). Each answer waits for the test.
  const plans = [
    [
      install,
      'catalogInstall',
      install.variants[0].key,
      [
        ['card', 'throws', 'Внутренняя ошибка программы'],
        ['sheet', 'task', `${install.name}: Сеть недоступна`],
      ],
    ],
    [
      update,
      'updateMod',
      'c5',
      [
        ['sheet', 'refused', null],
        ['card', 'task', `${update.name}: Сеть недоступна`],
      ],
    ],
  ];
  for (const [item, method, arg, cases] of plans) {
    const key = item.variants[0].key;
    const ways = [];
    let release = null;
    const handler = async (args, fake) => {
      const how = ways.shift() ?? 'refused at once';
      if (how === 'task') await fake.emit('tasks', [task(key, 0.5)]);
      if (how !== 'refused at once')
        await new Promise((r) => {
          release = r;
        });
      if (how === 'throws') throw new Error('Внутренняя ошибка программы');
      if (how.startsWith('refused')) return { ok: false };
      await fake.emit('tasks', []);
      await fake.emit('toast', { text: `${item.name}: Сеть недоступна`, kind: 'error' });
      return { ok: false, error: 'Сеть недоступна' };
    };
    const fake = await wardrobe({ action: 'cat=' + item.cat, handlers: { [method]: handler } });
    await fake.page.waitForSelector(card(item.id));
    const word = method === 'updateMod' ? 'Обновить' : 'Скачать';
    const usable = (s) =>
      fake.page.waitForFunction(
        ([sel, w]) => {
          const b = document.querySelector(sel + ' button');
          return b?.textContent === w && !b.disabled;
        },
        [s, word],
      );
    for (const [where, how, error] of cases) {
      const label = `${where} ${method} ${how}`;
      let slot = card(item.id) + ' .ccard-actions';
      if (where === 'sheet') {
        await fake.page.click(card(item.id) + ' .ccard-title');
        slot = '.sheet .sheet-action';
      }
      await usable(slot);
      const before = fake.callsOf(method).length;
      ways.push(how);
      release = null;
      await fake.page.click(slot + ' button');
      await fake.until(() => release);
      if (how === 'task')
        await fake.page.waitForFunction((s) => document.querySelector(s + ' .pill-text')?.textContent === '50%', slot);
      else {
        // A second click while the first is under way asks for nothing, and does not open the sheet.
        assert.equal(await fake.page.$eval(slot + ' button', (b) => b.disabled), true, label);
        await fake.page.click(slot + ' button', { force: true, timeout: 1000 }).catch(() => {});
      }
      assert.equal(fake.callsOf(method).length, before + 1, label);
      assert.equal(await fake.page.$$eval('.sheet', (s) => s.length), where === 'sheet' ? 1 : 0, label);

      release();
      await fake.delivered();
      await usable(slot);
      if (error) await fake.page.waitForSelector(`.toast.error:has-text("${error}")`);
      else assert.equal(await fake.page.$$eval('.toast', (t) => t.length), 0, label);
      // Usable again: another click asks again.
      await fake.page.click(slot + ' button');
      await fake.until((f) => f.callsOf(method).length === before + 2);
      assert.deepEqual(fake.callsOf(method)[before + 1], [arg], label);
      await fake.delivered();
      await usable(slot);
      if (where === 'sheet') {
        await fake.page.keyboard.press('Escape');
        await fake.page.waitForFunction(() => !document.querySelector('.sheet'));
      }
    }
    assert.deepEqual(pageErrors(fake), []);
    await fake.close();
  }
});
