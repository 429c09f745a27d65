// The mods page and its sheets against the fake back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';

let h;
before(async () => { h = await harness(); });
after(() => h.close());

// A library with the order a, b, c, d, e.
function library(over = {}) {
  const base = [
    mod({ id: 'a', name: 'Arcana Pudge', enabled: true, heroes: [{ id: 1, name: 'Pudge' }] }),
    mod({ id: 'b', name: 'Sniper Set', enabled: true, heroes: [{ id: 2, name: 'Sniper' }], losesTo: [{ id: 'a', name: 'Arcana Pudge', count: 2 }], beats: [{ id: 'c', name: 'x', count: 1 }] }),
    mod({ id: 'c', name: 'Clean HUD', category: 'huds', categoryLabel: 'Интерфейс', beats: [{ id: 'd', name: 'y', count: 1 }] }),
    mod({ id: 'd', name: 'Epic Music', category: 'music', categoryLabel: 'Музыка', enabled: true, beats: [{ id: 'x', name: 'z', count: 3 }] }),
    mod({ id: 'e', name: 'Тихий ландшафт', category: 'terrains', categoryLabel: 'Ландшафты', health: { verdict: 'changed', total: 9, lost: 2 } }),
  ];
  return base.map((m, i) => ({ ...m, index: i, ...(over[m.id] || {}) }));
}

async function page(opts = {}) {
  const fake = await h.open({ view: view({ mods: library() }), ...opts });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('mods'));
  await fake.page.waitForSelector('.list', { state: 'attached' });
  return fake;
}

const shownIds = (fake) => fake.page.evaluate(() => [...document.querySelectorAll('.list .mod-row')].map((r) => r.dataset.id));

test('banners: the first of the first group, then the others in order', async () => {
  const fake = await page();
  const titles = () => fake.page.evaluate(() => [...document.querySelectorAll('.banners .banner-title')].map((b) => b.textContent));
  const lang = { mount: 'language', connected: false, launch: { required: '-language dutch', given: '' } };
  const cases = [
    [{ status: { found: false, error: 'x', running: true, pending: true } }, ['Dota 2 не найдена']],
    [{ status: { running: true, pending: true, ...lang } }, ['Dota запущена']],
    [{ status: lang }, ['Последний шаг: параметр запуска']],
    [{ status: { ...lang, launch: null } }, []],
    [{ status: { running: true, connected: false }, totals: { enabled: 2 } }, ['В этой игре моды не подключены']],
    [{ status: { running: true, connected: false }, totals: { enabled: 0 } }, []],
    [{ status: { error: 'Файлы Dota заняты' } }, ['Не получилось применить']],
    [{ mods: library({ b: { overflow: true }, c: { updatable: true } }), update: { status: 'ready', version: '2.3.0' }, totals: { health: 1 } },
      ['Слишком много модов', 'Моды могли сломаться после обновления Dota', 'Готово обновление Zelvora 2.3.0', '1 обновление мода']],
  ];
  for (const [over, want] of cases) {
    await fake.setView(view({ mods: library({ e: { health: null } }), ...over }));
    assert.deepEqual(await titles(), want, JSON.stringify(over));
  }
  await fake.setView(view({ mods: library({ e: { health: null } }), status: { ...lang, launch: { required: '-language dutch', given: 'russian' } } }));
  assert.match(await fake.page.textContent('.banner .banner-sub'), /«-language russian» — замени его на «-language dutch»/);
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
    const state = await fake.page.evaluate(() => [document.querySelector('.list').classList.contains('no-reorder'), document.querySelector('.list-card').hidden, document.querySelector('.empty').hidden]);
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
  assert.deepEqual(await fake.page.evaluate(() => [...document.querySelectorAll('.filter-box .seg')].map((s) => s.textContent)), ['Все', 'Включённые', 'Выключенные', 'Конфликты']);
});

test('rows are kept across views and only changed parts are written', async () => {
  const fake = await page();
  await fake.page.evaluate(() => {
    for (const r of document.querySelectorAll('.mod-row')) { r.dataset.mark = r.dataset.id; r.querySelector('.thumb').dataset.mark = '1'; }
  });
  const reordered = library({ c: { name: 'Clean HUD 2' }, d: { image: 'zelv://localhost/library/d/p.png' } });
  const order = ['d', 'a', 'b', 'c', 'e'].map((id, i) => ({ ...reordered.find((m) => m.id === id), index: i }));
  await fake.setView(view({ mods: order }));
  const rows = await fake.page.evaluate(() => [...document.querySelectorAll('.mod-row')].map((r) => [r.dataset.id, r.dataset.mark, r.querySelector('.thumb').dataset.mark ?? null, r.querySelector('.rank').textContent, r.querySelector('.row-title').textContent]));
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
  const fake = await page({ view: view({ mods: [mod({ id: 'x', name: evil, categoryLabel: '<b>cat</b>', heroes: [{ id: 1, name: '<i>h</i>' }] })] }) });
  const r = await fake.page.evaluate(() => {
    const row = document.querySelector('.mod-row');
    return [row.querySelector('.row-title').textContent, row.querySelectorAll('img:not(.thumb img), b, i').length, window.pwned ?? null];
  });
  assert.deepEqual(r, [evil, 0, null]);
});

test('a refused or failed switch snaps back to what the back end has', async () => {
  const cases = [
    () => ({ error: 'В профиле «Чистая Dota» все моды выключены. Выбери другой профиль.' }),
    () => { throw new Error('Внутренняя ошибка программы'); },
  ];
  for (const answer of cases) {
    const fake = await page({ handlers: { toggle: answer } });
    await fake.page.click('.mod-row[data-id="c"] .switch');
    await fake.page.waitForFunction(() => !document.querySelector('.mod-row[data-id="c"] .switch').classList.contains('on'));
    assert.deepEqual(fake.callsOf('toggle'), [['c', true]]);
    assert.deepEqual(await fake.page.evaluate(() => {
      const r = document.querySelector('.mod-row[data-id="c"]');
      return [r.classList.contains('off'), r.querySelector('.switch').getAttribute('aria-checked'), document.querySelectorAll('.sheet').length];
    }), [true, 'false', 0], 'the switch does not open the details');
  }
  const ok = await page({ handlers: { toggle: { autoDisabled: [], category: 'Интерфейс' } } });
  await ok.page.click('.mod-row[data-id="c"] .switch');
  await ok.page.waitForTimeout(50);
  assert.equal(await ok.page.evaluate(() => document.querySelector('.mod-row[data-id="c"] .switch').classList.contains('on')), true);
});

test('dragging a row one place down sends one reorder with every id; back to the start sends none', async () => {
  let fail = false;
  const fake = await page({ handlers: { reorder: () => { if (fail) throw new Error('Внутренняя ошибка программы'); return null; } } });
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
  await p.waitForTimeout(50);
  assert.deepEqual(await shownIds(fake), ['b', 'a', 'c', 'd', 'e'], 'the row lands at once and stays until the next view');

  fail = true;
  g = await grip('b');
  await p.mouse.move(g.x + 5, g.y + 5);
  await p.mouse.down();
  await p.mouse.move(g.x + 5, g.y + 5 + rowH * 1.3, { steps: 4 });
  await p.mouse.up();
  await p.waitForSelector('.toast.error');
  assert.deepEqual(await shownIds(fake), ['a', 'b', 'c', 'd', 'e'], 'a failed reorder leaves the back end\'s order');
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
  assert.equal(await fake.page.textContent('.toast .toast-text'), 'Чтобы менять порядок, выбери фильтр «Все» и очисти поиск');
  await fake.page.focus('.mod-row[data-id="d"]');
  await fake.page.keyboard.press('Alt+ArrowUp');
  await fake.page.focus('.mod-row[data-id="a"]');
  await fake.page.keyboard.press('Alt+ArrowUp');
  await fake.page.keyboard.press('Alt+ArrowDown');
  assert.deepEqual(fake.callsOf('reorder'), [[['a', 'b', 'd', 'c', 'e']], [['b', 'a', 'c', 'd', 'e']]]);
});

test('row menu moves, renames and removes', async () => {
  const fake = await page();
  const { page: p } = fake;
  await p.click('.mod-row[data-id="c"]', { button: 'right' });
  assert.deepEqual(await p.evaluate(() => [...document.querySelectorAll('.menu-item')].map((b) => [b.textContent, b.disabled])), [
    ['Подробнее', false], ['Переименовать', false], ['Сделать главным (наверх)', false], ['Выше', false], ['Ниже', false], ['Показать файлы', false], ['Удалить', false]]);
  await p.click('.menu-item >> text="Сделать главным (наверх)"');
  await p.click('.mod-row[data-id="c"]', { button: 'right' });
  await p.click('.menu-item >> text="Переименовать"');
  await p.fill('.sheet input.field', '  Новое имя ');
  await p.keyboard.press('Enter');
  await p.click('.mod-row[data-id="e"]', { button: 'right' });
  assert.equal(await p.evaluate(() => document.querySelector('.menu-item:nth-of-type(5)').disabled), true, 'the last mod cannot go lower');
  await p.click('.menu-item >> text="Удалить"');
  await p.click('.sheet .btn.danger');
  await p.waitForSelector('.toast.success');
  assert.deepEqual(fake.calls.filter((c) => ['reorder', 'rename', 'remove'].includes(c.method)).map((c) => [c.method, c.args]), [
    ['reorder', [['c', 'a', 'b', 'd', 'e']]], ['rename', ['c', 'Новое имя']], ['remove', ['e']]]);
  assert.equal(await p.textContent('.toast.success .toast-text'), '«Тихий ландшафт» удалён');
});

test('details: the file list is cut at 300 with the rest counted, the filter searches all given files', async () => {
  const files = (n) => Array.from({ length: n }, (_, i) => `materials/f_${i}.vtex_c`);
  const cases = [[1000, 400, '…и ещё 700'], [350, 350, '…и ещё 50'], [20, 20, null]];
  for (const [total, given, more] of cases) {
    const fake = await page({ handlers: { details: { files: files(given), totalFiles: total, units: 1, conflicts: [] } } });
    await fake.page.click('.mod-row[data-id="a"] .row-title');
    await fake.page.waitForSelector('.sheet .file-list');
    const rows = await fake.page.evaluate(() => [document.querySelectorAll('.file-list .file:not(.more)').length, document.querySelector('.file-list .file.more')?.textContent ?? null]);
    assert.deepEqual(rows, [Math.min(300, given), more], String(total));
    assert.deepEqual(fake.callsOf('details'), [['a']]);
    if (total === 1000) {
      await fake.page.fill('.sheet .field.small', 'F_39');
      assert.deepEqual(await fake.page.evaluate(() => [document.querySelectorAll('.file-list .file').length, !!document.querySelector('.file.more')]), [11, false]);
    }
  }
});

test('details: where the mod sits, conflicts and a failed request opening nothing', async () => {
  const fake = await page({
    view: view({ mods: library({ a: { slots: [] }, b: { slots: ['pak03_dir.vpk'] } }) }),
    handlers: { details: ([id]) => { if (id === 'c') throw new Error('Мод не найден'); return { files: [], totalFiles: 0, units: 2, conflicts: [{ other: '<b>B</b>', wins: false, count: 3 }] }; } },
  });
  const kv = () => fake.page.evaluate(() => [...document.querySelectorAll('.sheet .kv-value')].map((v) => v.textContent));
  const cases = [['a', ['Файл с компьютера', '#1', '—', '2']], ['b', ['Файл с компьютера', '#2', 'pak03_dir.vpk', '2']], ['e', ['Файл с компьютера', '#5', 'выключен', '2']]];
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
  const rows = await fake.page.evaluate(() => [...document.querySelectorAll('.history-row')].map((r) => [r.querySelector('b').textContent, r.querySelector('.muted').textContent, r.querySelector('button').textContent]));
  assert.deepEqual(rows.map((r) => r.slice(0, 2)).slice(0, 3), [['Включён «A»', 'только что'], ['Выключен «B»', '2 мин назад'], ['Изменён порядок модов', '3 ч назад']]);
  assert.match(rows[3][1], /14 янв\.?,? 1[0-9]:00/);
  assert.deepEqual(rows.map((r) => r[2]), ['Отменить', 'Вернуть как было до этого', 'Вернуть как было до этого', 'Вернуть как было до этого']);
  await fake.page.click('.history-row >> nth=2 >> button');
  assert.deepEqual(fake.callsOf('undo'), [['h3']]);
});

test('closing a sheet opened from a menu gives the keyboard focus back to the menu button', async () => {
  const fake = await page({ handlers: { historyList: () => [{ id: 'h1', at: 0, label: 'Включён «A»' }] } });
  const { page: p } = fake;
  const focused = () => p.evaluate(() => document.activeElement?.getAttribute('title') || document.activeElement?.tagName);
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
  const item = (id, over = {}) => ({ id, kind: 'vpk', path: '/d/' + id + '.vpk', name: id + '.vpk', where: 'Загрузки', size: 2048, known: false, ...over });
  const fake = await page({
    handlers: {
      scanLocal: { ok: true, list: [item('a'), item('k', { known: true }), item('z', { kind: 'zip', contents: ['A', 'B', 'C', 'D', 'E'], vpkCount: 5 })] },
      pickFolderAndScan: { ok: true, list: [item('a'), item('n')] },
    },
  });
  await fake.page.evaluate(() => window.__nav('mods', 'scan'));
  await fake.page.waitForSelector('.scan-row');
  const state = () => fake.page.evaluate(() => ({
    rows: [...document.querySelectorAll('.scan-row')].map((r) => [r.querySelector('b').textContent, r.querySelector('.check').classList.contains('on'), r.disabled]),
    add: document.querySelector('.sheet-actions .btn.primary').textContent,
    sub: document.querySelector('.sheet-sub').textContent,
  }));
  let s = await state();
  assert.deepEqual(s.rows, [['a.vpk', true, false], ['k.vpk', false, true], ['z.vpk', true, false]]);
  assert.equal(s.add, 'Добавить (2)');
  assert.equal(s.sub, 'Нашёл 3 варианта. Отметь, что добавить в библиотеку — файлы останутся на месте.');
  assert.match(await fake.page.textContent('.scan-row >> nth=2'), /A, B, C и ещё 2/);
  await fake.page.click('.scan-row >> nth=0');
  await fake.page.click('.sheet-actions >> text=Другая папка…');
  await fake.page.waitForFunction(() => document.querySelectorAll('.scan-row').length === 4);
  s = await state();
  assert.deepEqual(s.rows.map((r) => [r[0], r[1]]), [['a.vpk', false], ['k.vpk', false], ['z.vpk', true], ['n.vpk', true]]);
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
  const chips = await fake.page.evaluate(() => [...document.querySelectorAll('.profile-row .chip')].map((c) => [c.className, c.textContent, !!c.querySelector('.icon'), c.title]));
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
  assert.deepEqual(await fake.page.evaluate(() => [
    document.querySelector('.list-card').hidden, document.querySelector('.hint').hidden,
    [...document.querySelectorAll('.empty-actions button')].map((b) => b.textContent), document.querySelector('.tb-sub').textContent]),
  [true, true, ['Открыть гардероб', 'Найти на компьютере', 'Выбрать файлы', 'По ссылке'], 'Библиотека пуста']);
  await fake.page.click('.empty-actions >> text=По ссылке');
  await fake.page.fill('.sheet input.field', ' https://example.invalid/a.zip ');
  await fake.page.click('.sheet .btn.primary');
  assert.deepEqual(fake.callsOf('importLink'), [['https://example.invalid/a.zip']]);
});
