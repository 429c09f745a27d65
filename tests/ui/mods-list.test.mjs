// The mods page against the fake back end: its banners, filters and search, the rows and their
// switches, and moving rows by dragging and from the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';
import { openMods, library, shownIds } from './support/mods.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const page = (opts) => openMods(h, opts);

test('banners: the first of the first group, then the others in order', async () => {
  const fake = await page();
  const titles = () =>
    fake.page.evaluate(() => [...document.querySelectorAll('.banners .banner-title')].map((b) => b.textContent));
  const lang = { mount: 'language', connected: false, launch: { required: '-language dutch', given: '' } };
  const cases = [
    [{ status: { found: false, error: 'x', running: true, pending: true } }, ['Dota 2 не найдена']],
    [{ status: { running: true, pending: true, ...lang } }, ['Dota запущена']],
    [{ status: lang }, ['Последний шаг: параметр запуска']],
    [{ status: { ...lang, launch: null } }, []],
    [{ status: { running: true, connected: false }, totals: { enabled: 2 } }, ['В этой игре моды не подключены']],
    [{ status: { running: true, connected: false }, totals: { enabled: 0 } }, []],
    [{ status: { error: 'Файлы Dota заняты' } }, ['Не получилось применить']],
    [
      {
        mods: library({ b: { overflow: true }, c: { updatable: true } }),
        update: { status: 'ready', version: '2.3.0' },
        totals: { health: 1 },
      },
      [
        'Слишком много модов',
        'Моды могли сломаться после обновления Dota',
        'Готово обновление Zelvora 2.3.0',
        '1 обновление мода',
      ],
    ],
  ];
  for (const [over, want] of cases) {
    await fake.setView(view({ mods: library({ e: { health: null } }), ...over }));
    assert.deepEqual(await titles(), want, JSON.stringify(over));
  }
  await fake.setView(
    view({
      mods: library({ e: { health: null } }),
      status: { ...lang, launch: { required: '-language dutch', given: 'russian' } },
    }),
  );
  // The options' hyphens hold to their words (a word joiner follows each).
  assert.match(
    (await fake.page.textContent('.banner .banner-sub')).replace(/-\u2060/g, '-'),
    /«-language russian» — замени его на «-language dutch»/,
  );
  await fake.page.click('.banner >> text=Скопировать');
  await fake.page.waitForSelector('.toast.success');
  assert.deepEqual(fake.callsOf('copyText'), [['-language dutch']]);
});

test('filters and search', async () => {
  const fake = await page({ view: view({ mods: library(), totals: { health: 1 } }) });
  const cases = [
    ['Все', '', ['a', 'b', 'c', 'd', 'e']],
    ['Включённые', '', ['a', 'b', 'd']],
    ['Выключенные', '', ['c', 'e']],
    ['Конфликты', '', ['a', 'b', 'd'].filter((id) => id !== 'a')],
    ['Проблемы', '', ['e']],
    ['Все', '  SNIPER ', ['b']],
    ['Все', 'pudge', ['a']],
    ['Все', 'интерфейс', ['c']],
    ['Включённые', 'музыка', ['d']],
    ['Все', 'нет такого', []],
  ];
  for (const [label, q, want] of cases) {
    await fake.page.click(`.filter-box .seg >> text="${label}"`);
    await fake.page.fill('.search input', q);
    assert.deepEqual(await shownIds(fake), want, `${label} ${JSON.stringify(q)}`);
    const state = await fake.page.evaluate(() => [
      document.querySelector('.list').classList.contains('no-reorder'),
      document.querySelector('.list-card').hidden,
      document.querySelector('.empty').hidden,
    ]);
    assert.deepEqual(state, [label !== 'Все' || !!q.trim(), !want.length, !!want.length]);
  }
  assert.equal(await fake.page.textContent('.empty .empty-title'), 'Ничего не найдено');
});

test('the problems filter falls back to all when the last verdict is gone', async () => {
  const fake = await page({ view: view({ mods: library(), totals: { health: 1 } }) });
  await fake.page.evaluate(() => window.__nav('mods', 'problems'));
  assert.deepEqual(await shownIds(fake), ['e']);
  await fake.setView(view({ mods: library({ e: { health: null } }), totals: { health: 0 } }));
  assert.deepEqual(await shownIds(fake), ['a', 'b', 'c', 'd', 'e']);
  assert.deepEqual(
    await fake.page.evaluate(() => [...document.querySelectorAll('.filter-box .seg')].map((s) => s.textContent)),
    ['Все', 'Включённые', 'Выключенные', 'Конфликты'],
  );
});

test('rows are kept across views and only changed parts are written', async () => {
  const fake = await page();
  await fake.page.evaluate(() => {
    for (const r of document.querySelectorAll('.mod-row')) {
      r.dataset.mark = r.dataset.id;
      r.querySelector('.thumb').dataset.mark = '1';
    }
  });
  const reordered = library({ c: { name: 'Clean HUD 2' }, d: { image: 'zelv://localhost/library/d/p.png' } });
  const order = ['d', 'a', 'b', 'c', 'e'].map((id, i) => ({ ...reordered.find((m) => m.id === id), index: i }));
  await fake.setView(view({ mods: order }));
  const rows = await fake.page.evaluate(() =>
    [...document.querySelectorAll('.mod-row')].map((r) => [
      r.dataset.id,
      r.dataset.mark,
      r.querySelector('.thumb').dataset.mark ?? null,
      r.querySelector('.rank').textContent,
      r.querySelector('.row-title').textContent,
    ]),
  );
  assert.deepEqual(rows, [
    ['d', 'd', null, '1', 'Epic Music'],
    ['a', 'a', '1', '2', 'Arcana Pudge'],
    ['b', 'b', '1', '3', 'Sniper Set'],
    ['c', 'c', null, '4', 'Clean HUD 2'],
    ['e', 'e', '1', '5', 'Тихий ландшафт'],
  ]);
  await fake.setView(view({ mods: order.filter((m) => m.id !== 'b').map((m, i) => ({ ...m, index: i })) }));
  assert.deepEqual(await shownIds(fake), ['d', 'a', 'c', 'e']);
});

test('data reaches the rows as text only', async () => {
  const evil = '<img src=x onerror="window.pwned=1">';
  const fake = await page({
    view: view({
      mods: [mod({ id: 'x', name: evil, categoryLabel: '<b>cat</b>', heroes: [{ id: 1, name: '<i>h</i>' }] })],
    }),
  });
  const r = await fake.page.evaluate(() => {
    const row = document.querySelector('.mod-row');
    return [
      row.querySelector('.row-title').textContent,
      row.querySelectorAll('img:not(.thumb img), b, i').length,
      window.pwned ?? null,
    ];
  });
  assert.deepEqual(r, [evil, 0, null]);
});

test('a refused or failed switch snaps back to what the back end has', async () => {
  const cases = [
    () => ({ error: 'В профиле «Чистая Dota» все моды выключены. Выбери другой профиль.' }),
    () => {
      throw new Error('Внутренняя ошибка программы');
    },
  ];
  for (const answer of cases) {
    const fake = await page({ handlers: { toggle: answer } });
    await fake.page.click('.mod-row[data-id="c"] .switch');
    await fake.page.waitForFunction(
      () => !document.querySelector('.mod-row[data-id="c"] .switch').classList.contains('on'),
    );
    assert.deepEqual(fake.callsOf('toggle'), [['c', true]]);
    assert.deepEqual(
      await fake.page.evaluate(() => {
        const r = document.querySelector('.mod-row[data-id="c"]');
        return [
          r.classList.contains('off'),
          r.querySelector('.switch').getAttribute('aria-checked'),
          document.querySelectorAll('.sheet').length,
        ];
      }),
      [true, 'false', 0],
      'the switch does not open the details',
    );
    await fake.close();
  }
  const ok = await page({ handlers: { toggle: { autoDisabled: [], category: 'Интерфейс' } } });
  await ok.page.click('.mod-row[data-id="c"] .switch');
  await ok.until((f) => f.callsOf('toggle').length === 1);
  await ok.settled();
  assert.equal(
    await ok.page.evaluate(() => document.querySelector('.mod-row[data-id="c"] .switch').classList.contains('on')),
    true,
  );
});

test('dragging a row one place down sends one reorder with every id; back to the start sends none', async () => {
  let fail = false;
  const fake = await page({
    handlers: {
      reorder: () => {
        if (fail) throw new Error('Внутренняя ошибка программы');
        return null;
      },
    },
  });
  const { page: p } = fake;
  const grip = async (id) => p.locator(`.mod-row[data-id="${id}"] .grip`).boundingBox();
  const rowH = (await p.locator('.mod-row[data-id="a"]').boundingBox()).height;
  let g = await grip('a');
  await p.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
  await p.mouse.down();
  for (let i = 1; i <= 6; i++) await p.mouse.move(g.x + g.width / 2, g.y + g.height / 2 + (rowH * 1.3 * i) / 6);
  await p.mouse.up();
  // The request travels from the page to the fake back end after the drop.
  await fake.until((f) => f.callsOf('reorder').length > 0);
  assert.deepEqual(fake.callsOf('reorder'), [[['b', 'a', 'c', 'd', 'e']]]);
  await fake.settled();
  assert.deepEqual(
    await shownIds(fake),
    ['b', 'a', 'c', 'd', 'e'],
    'the row lands at once and stays until the next view',
  );

  fail = true;
  g = await grip('b');
  await p.mouse.move(g.x + 5, g.y + 5);
  await p.mouse.down();
  await p.mouse.move(g.x + 5, g.y + 5 + rowH * 1.3, { steps: 4 });
  await p.mouse.up();
  await p.waitForSelector('.toast.error');
  assert.deepEqual(await shownIds(fake), ['a', 'b', 'c', 'd', 'e'], "a failed reorder leaves the back end's order");
  assert.equal(fake.callsOf('reorder').length, 2);
  fail = false;

  g = await grip('c');
  await p.mouse.move(g.x + 5, g.y + 5);
  await p.mouse.down();
  await p.mouse.move(g.x + 5, g.y + 5 + rowH * 2);
  await p.mouse.move(g.x + 5, g.y + 5);
  await p.mouse.up();
  assert.equal(fake.callsOf('reorder').length, 2);
});

test('with a filter, grips refuse with a toast while Alt+arrows still move within the whole library', async () => {
  const fake = await page();
  await fake.page.click('.filter-box .seg >> text="Включённые"');
  await fake.page.locator('.mod-row[data-id="d"] .grip').dispatchEvent('pointerdown', { button: 0, pointerId: 1 });
  await fake.page.waitForSelector('.toast');
  assert.equal(
    await fake.page.textContent('.toast .toast-text'),
    'Чтобы менять порядок, выбери фильтр «Все» и очисти поиск',
  );
  await fake.page.focus('.mod-row[data-id="d"]');
  await fake.page.keyboard.press('Alt+ArrowUp');
  await fake.page.focus('.mod-row[data-id="a"]');
  await fake.page.keyboard.press('Alt+ArrowUp');
  await fake.page.keyboard.press('Alt+ArrowDown');
  assert.deepEqual(fake.callsOf('reorder'), [[['a', 'b', 'd', 'c', 'e']], [['b', 'a', 'c', 'd', 'e']]]);
});

test('the smallest window: the library totals beside the title stay whole and clear of the search, focused too', async () => {
  const mods = Array.from({ length: 56 }, (_, i) => mod({ id: 'm' + i, index: i, enabled: i < 20 }));
  const fake = await page({
    view: view({ mods, totals: { enabled: 20, size: 6 * 1024 ** 3 } }),
    viewport: { width: 940, height: 600 },
    reducedMotion: 'reduce',
  });
  const p = fake.page;
  const clear = () =>
    p.evaluate(async () => {
      await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {})));
      const sub = document.querySelector('.tb-sub');
      const search = document.querySelector('.toolbar .search').getBoundingClientRect();
      return [sub.textContent, sub.scrollWidth <= sub.clientWidth, sub.getBoundingClientRect().right <= search.left];
    });
  assert.deepEqual(await clear(), ['56 модов · 20 включено · 6.00 ГБ', true, true]);
  await p.focus('.toolbar .search input');
  assert.deepEqual(await clear(), ['56 модов · 20 включено · 6.00 ГБ', true, true], 'focused');
});
