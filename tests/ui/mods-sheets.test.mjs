// The mods page's menus and sheets against the fake back end: the row menu, the details, the
// history, the scan, the profile chips and the empty library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view } from './support/views.mjs';
import { openMods, library, shownIds } from './support/mods.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const page = (opts) => openMods(h, opts);

test('row menu moves, renames and removes', async () => {
  const fake = await page();
  const { page: p } = fake;
  await p.click('.mod-row[data-id="c"]', { button: 'right' });
  assert.deepEqual(
    await p.evaluate(() => [...document.querySelectorAll('.menu-item')].map((b) => [b.textContent, b.disabled])),
    [
      ['Подробнее', false],
      ['Переименовать', false],
      ['Сделать главным (наверх)', false],
      ['Выше', false],
      ['Ниже', false],
      ['Показать файлы', false],
      ['Удалить', false],
    ],
  );
  await p.click('.menu-item >> text="Сделать главным (наверх)"');
  await p.click('.mod-row[data-id="c"]', { button: 'right' });
  await p.click('.menu-item >> text="Переименовать"');
  await p.fill('.sheet input.field', '  Новое имя ');
  await p.keyboard.press('Enter');
  await p.click('.mod-row[data-id="e"]', { button: 'right' });
  assert.equal(
    await p.evaluate(() => document.querySelector('.menu-item:nth-of-type(5)').disabled),
    true,
    'the last mod cannot go lower',
  );
  await p.click('.menu-item >> text="Удалить"');
  await p.click('.sheet .btn.danger');
  await p.waitForSelector('.toast.success');
  assert.deepEqual(
    fake.calls.filter((c) => ['reorder', 'rename', 'remove'].includes(c.method)).map((c) => [c.method, c.args]),
    [
      ['reorder', [['c', 'a', 'b', 'd', 'e']]],
      ['rename', ['c', 'Новое имя']],
      ['remove', ['e']],
    ],
  );
  assert.equal(await p.textContent('.toast.success .toast-text'), '«Тихий ландшафт» удалён');
});

test('details: the file list is cut at 300 with the rest counted, the filter searches all given files', async () => {
  const files = (n) => Array.from({ length: n }, (_, i) => `materials/f_${i}.vtex_c`);
  const cases = [
    [1000, 400, '…и ещё 700'],
    [350, 350, '…и ещё 50'],
    [20, 20, null],
  ];
  for (const [total, given, more] of cases) {
    const fake = await page({
      handlers: { details: { files: files(given), totalFiles: total, units: 1, conflicts: [] } },
    });
    await fake.page.click('.mod-row[data-id="a"] .row-title');
    await fake.page.waitForSelector('.sheet .file-list');
    const rows = await fake.page.evaluate(() => [
      document.querySelectorAll('.file-list .file:not(.more)').length,
      document.querySelector('.file-list .file.more')?.textContent ?? null,
    ]);
    assert.deepEqual(rows, [Math.min(300, given), more], String(total));
    assert.deepEqual(fake.callsOf('details'), [['a']]);
    if (total === 1000) {
      await fake.page.fill('.sheet .field.small', 'F_39');
      assert.deepEqual(
        await fake.page.evaluate(() => [
          document.querySelectorAll('.file-list .file').length,
          !!document.querySelector('.file.more'),
        ]),
        [11, false],
      );
    }
    await fake.close();
  }
});

test('details: where the mod sits, conflicts and a failed request opening nothing', async () => {
  const fake = await page({
    view: view({ mods: library({ a: { slots: [] }, b: { slots: ['pak03_dir.vpk'] } }) }),
    handlers: {
      details: ([id]) => {
        if (id === 'c') throw new Error('Мод не найден');
        return { files: [], totalFiles: 0, units: 2, conflicts: [{ other: '<b>B</b>', wins: false, count: 3 }] };
      },
    },
  });
  const kv = () =>
    fake.page.evaluate(() => [...document.querySelectorAll('.sheet .kv-value')].map((v) => v.textContent));
  const cases = [
    ['a', ['Файл с компьютера', '#1', '—', '2']],
    ['b', ['Файл с компьютера', '#2', 'pak03_dir.vpk', '2']],
    ['e', ['Файл с компьютера', '#5', 'выключен', '2']],
  ];
  for (const [id, want] of cases) {
    await fake.page.click(`.mod-row[data-id="${id}"] .row-title`);
    await fake.page.waitForSelector('.sheet .kv');
    assert.deepEqual(await kv(), want, id);
    await fake.page.keyboard.press('Escape');
    await fake.page.waitForFunction(() => !document.querySelector('.overlay.show'));
  }
  await fake.page.click('.mod-row[data-id="b"] .row-title');
  await fake.page.waitForSelector('.sheet .conflict');
  assert.equal(await fake.page.textContent('.conflict.lose .conflict-title'), 'Перекрыт модом «<b>B</b>»');
  await fake.page.keyboard.press('Escape');
  await fake.page.click('.mod-row[data-id="c"] .row-title');
  await fake.page.waitForSelector('.toast.error');
  assert.equal(await fake.page.locator('.overlay.show').count(), 0);
});

test('details buttons, the update badge and the problems banner reach the dialogs and the back end', async () => {
  const fake = await page({
    view: view({ mods: library({ c: { updatable: true } }), totals: { health: 1 } }),
    handlers: { details: { files: [], totalFiles: 0, units: 1, conflicts: [] } },
  });
  const { page: p } = fake;
  const closed = () => p.waitForFunction(() => !document.querySelector('.overlay.show'));
  const details = async (id) => {
    await p.click(`.mod-row[data-id="${id}"] .row-title`);
    await p.waitForSelector('.overlay.show .sheet .kv');
  };
  // The badge updates without opening the details.
  await p.click('.mod-row[data-id="c"] .pill.clickable');
  await fake.until((f) => f.callsOf('updateMod').length === 1);
  await details('c');
  await p.click('.sheet .sheet-actions .btn.primary');
  await closed();
  await details('e');
  await p.click('.sheet .banner-actions .btn');
  await closed();
  await details('a');
  await p.click('.sheet .sheet-actions >> text=Переименовать');
  await p.fill('.sheet .alert input.field', 'Pudge 2');
  await p.keyboard.press('Enter');
  await closed();
  await details('b');
  await p.click('.sheet .sheet-actions >> text=Удалить');
  await p.click('.sheet .alert .btn.danger');
  await p.waitForSelector('.toast.success');
  assert.deepEqual(
    fake.calls
      .filter((c) => ['details', 'updateMod', 'healthDismiss', 'rename', 'remove'].includes(c.method))
      .map((c) => [c.method, c.args]),
    [
      ['updateMod', ['c']],
      ['details', ['c']],
      ['updateMod', ['c']],
      ['details', ['e']],
      ['healthDismiss', ['e']],
      ['details', ['a']],
      ['rename', ['a', 'Pudge 2']],
      ['details', ['b']],
      ['remove', ['b']],
    ],
  );
  // The banner's button shows the problems, and the banner then steps aside.
  await p.click('.banners >> text=Показать');
  assert.deepEqual(await shownIds(fake), ['e']);
  assert.equal(await p.locator('.banners >> text=Показать').count(), 0);
});

test('history: ages from a fake clock and the undo buttons', async () => {
  let now = 0;
  const fake = await page({
    clock: Date.UTC(2026, 0, 15, 12, 0, 0),
    handlers: {
      historyList: () => [
        { id: 'h1', at: now - 20e3, label: 'Включён «A»' },
        { id: 'h2', at: now - 90e3, label: 'Выключен «B»' },
        { id: 'h3', at: now - 2.5 * 3600e3, label: 'Изменён порядок модов' },
        { id: 'h4', at: now - 26 * 3600e3, label: 'Удалён «C»' },
      ],
    },
  });
  now = (await fake.page.evaluate(() => Date.now())) + 1000;
  await fake.page.clock.pauseAt(now);
  await fake.page.evaluate(() => window.__nav('mods', 'history'));
  await fake.page.waitForSelector('.history-row');
  const rows = await fake.page.evaluate(() =>
    [...document.querySelectorAll('.history-row')].map((r) => [
      r.querySelector('b').textContent,
      r.querySelector('.muted').textContent,
      r.querySelector('button').textContent,
    ]),
  );
  assert.deepEqual(rows.map((r) => r.slice(0, 2)).slice(0, 3), [
    ['Включён «A»', 'только что'],
    ['Выключен «B»', '2 мин назад'],
    ['Изменён порядок модов', '3 ч назад'],
  ]);
  assert.match(rows[3][1], /14 янв\.?,? 1[0-9]:00/);
  assert.deepEqual(
    rows.map((r) => r[2]),
    ['Отменить', 'Вернуть как было до этого', 'Вернуть как было до этого', 'Вернуть как было до этого'],
  );
  await fake.page.click('.history-row >> nth=2 >> button');
  assert.deepEqual(fake.callsOf('undo'), [['h3']]);
});

test('closing a sheet opened from a menu gives the keyboard focus back to the menu button', async () => {
  const fake = await page({ handlers: { historyList: () => [{ id: 'h1', at: 0, label: 'Включён «A»' }] } });
  const { page: p } = fake;
  const focused = () =>
    p.evaluate(() => document.activeElement?.getAttribute('title') || document.activeElement?.tagName);
  await p.focus('button[title="Ещё"]');
  await p.keyboard.press('Enter');
  await p.click('.menu-item >> text=История изменений…');
  await p.waitForSelector('.history-row');
  await p.keyboard.press('Escape');
  await p.waitForFunction(() => !document.querySelector('.overlay'));
  assert.equal(await focused(), 'Ещё');
  // Closed by its own button too.
  await p.keyboard.press('Enter');
  await p.click('.menu-item >> text=История изменений…');
  await p.waitForSelector('.history-row');
  await p.click('.sheet button[title="Закрыть"]');
  await p.waitForFunction(() => !document.querySelector('.overlay'));
  assert.equal(await focused(), 'Ещё');
});

test('scan: results merged by id, new ones chosen, the add label, importing the chosen', async () => {
  const item = (id, over = {}) => ({
    id,
    kind: 'vpk',
    path: '/d/' + id + '.vpk',
    name: id + '.vpk',
    where: 'Загрузки',
    size: 2048,
    known: false,
    ...over,
  });
  const fake = await page({
    handlers: {
      scanLocal: {
        ok: true,
        list: [
          item('a'),
          item('k', { known: true }),
          item('z', { kind: 'zip', contents: ['A', 'B', 'C', 'D', 'E'], vpkCount: 5 }),
        ],
      },
      pickFolderAndScan: { ok: true, list: [item('a'), item('n')] },
    },
  });
  await fake.page.evaluate(() => window.__nav('mods', 'scan'));
  await fake.page.waitForSelector('.scan-row');
  const state = () =>
    fake.page.evaluate(() => ({
      rows: [...document.querySelectorAll('.scan-row')].map((r) => [
        r.querySelector('b').textContent,
        r.querySelector('.check').classList.contains('on'),
        r.disabled,
      ]),
      add: document.querySelector('.sheet-actions .btn.primary').textContent,
      sub: document.querySelector('.sheet-sub').textContent,
    }));
  let s = await state();
  assert.deepEqual(s.rows, [
    ['a.vpk', true, false],
    ['k.vpk', false, true],
    ['z.vpk', true, false],
  ]);
  assert.equal(s.add, 'Добавить (2)');
  assert.equal(s.sub, 'Нашёл 3 варианта. Отметь, что добавить в библиотеку — файлы останутся на месте.');
  assert.match(await fake.page.textContent('.scan-row >> nth=2'), /A, B, C и ещё 2/);
  await fake.page.click('.scan-row >> nth=0');
  await fake.page.click('.sheet-actions >> text=Другая папка…');
  await fake.page.waitForFunction(() => document.querySelectorAll('.scan-row').length === 4);
  s = await state();
  assert.deepEqual(
    s.rows.map((r) => [r[0], r[1]]),
    [
      ['a.vpk', false],
      ['k.vpk', false],
      ['z.vpk', true],
      ['n.vpk', true],
    ],
  );
  assert.equal(s.add, 'Добавить (2)');
  await fake.page.click('.sheet-actions .btn.primary');
  assert.deepEqual(fake.callsOf('importPaths'), [[['/d/z.vpk', '/d/n.vpk']]]);
});

test('scan: a failure shows its text, cancelling imports nothing', async () => {
  const fake = await page({ handlers: { scanLocal: { ok: false, error: 'Нет доступа' } } });
  await fake.page.evaluate(() => window.__nav('mods', 'scan'));
  await fake.page.waitForSelector('.scan-wait >> text=Нет доступа');
  await fake.page.click('.sheet-actions >> text=Отмена');
  assert.deepEqual(fake.callsOf('importPaths'), []);
});

test('profile chips: active, built-in muted with a shield, the active one sends nothing', async () => {
  const fake = await page({ view: view({ mods: library(), activeProfile: 'clean' }) });
  const chips = await fake.page.evaluate(() =>
    [...document.querySelectorAll('.profile-row .chip')].map((c) => [
      c.className,
      c.textContent,
      !!c.querySelector('.icon'),
      c.title,
    ]),
  );
  assert.deepEqual(chips, [
    ['chip active muted', 'Чистая Dota', true, 'Все моды выключены'],
    ['chip', 'Основной', false, '3 мода'],
    ['chip ghost', '', true, 'Управлять профилями'],
  ]);
  await fake.page.click('.profile-row .chip >> nth=0');
  await fake.page.click('.profile-row .chip >> nth=1');
  assert.deepEqual(fake.callsOf('activateProfile'), [['main']]);
});

test('empty library: the four ways to add and no list or hint', async () => {
  const fake = await page({ view: view({ mods: [] }) });
  assert.deepEqual(
    await fake.page.evaluate(() => [
      document.querySelector('.list-card').hidden,
      document.querySelector('.hint').hidden,
      [...document.querySelectorAll('.empty-actions button')].map((b) => b.textContent),
      document.querySelector('.tb-sub').textContent,
    ]),
    [true, true, ['Открыть гардероб', 'Найти на компьютере', 'Выбрать файлы', 'По ссылке'], 'Библиотека пуста'],
  );
  await fake.page.click('.empty-actions >> text=По ссылке');
  await fake.page.fill('.sheet input.field', ' https://example.invalid/a.zip ');
  await fake.page.click('.sheet .btn.primary');
  assert.deepEqual(fake.callsOf('importLink'), [['https://example.invalid/a.zip']]);
});
