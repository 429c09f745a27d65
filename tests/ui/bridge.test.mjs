// The page's bridge over a stand-in window shell, and the page's translation functions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, repoDir } from './support/fake.mjs';
import { startServer } from './support/server.mjs';

let browser, server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The fixture page with the real bridge over the stand-in shell.
async function bridgePage(opts = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, ...opts });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.route('**/__test/real-bridge.js', (route) =>
    route.fulfill({ path: path.join(repoDir, 'ui/bridge.js'), contentType: 'text/javascript' }),
  );
  await page.goto(server.origin + '/__test/bridge.html');
  return { page, errors, close: () => context.close() };
}

test('t and plural', async () => {
  const { page, close } = await bridgePage();
  const out = await page.evaluate(async () => {
    const { initI18n, getLang, t, plural } = await import('/i18n.js');
    const r = {};
    r.before = [getLang(), t('Закрыть')];
    initI18n('ru');
    r.ru = [
      getLang(),
      document.documentElement.lang,
      t('{0} Б', 0),
      t('Параметр запуска {0}', null),
      t('{0} из {1}'),
      t('{0} из {1}', 1),
      t('{a} {0} {12}', 'x'),
      t('Закрыть'),
    ];
    r.ruCounts = [1, 2, 5, 11, 12, 21, 22, 111, 0, 14, 104, 1001].map((n) => plural(n, 'мод', 'мода', 'модов'));
    initI18n('en', {
      Закрыть: 'Close',
      '{0} из {1}': '{0} of {1}',
      'мод|мода|модов': 'mod|mods',
      пусто: '',
      'файл|файла|файлов': '',
    });
    r.en = [
      getLang(),
      document.documentElement.lang,
      t('Закрыть'),
      t('{0} из {1}', 3, 4),
      t('пусто'),
      t('Нет такого'),
      t(' Закрыть'),
    ];
    r.enCounts = [1, 0, 21, 2].map((n) => plural(n, 'мод', 'мода', 'модов'));
    r.enMissing = [plural(1, 'файл', 'файла', 'файлов'), plural(3, 'герой', 'героя', 'героев')];
    initI18n('EN', { Закрыть: 'Close' });
    r.upper = [getLang(), t('Закрыть'), document.documentElement.lang];
    initI18n();
    r.none = [getLang(), t('Закрыть')];
    return r;
  });
  assert.deepEqual(out.before, ['ru', 'Закрыть']);
  assert.deepEqual(out.ru, [
    'ru',
    'ru',
    '0 Б',
    'Параметр запуска {0}',
    '{0} из {1}',
    '1 из {1}',
    '{a} x {12}',
    'Закрыть',
  ]);
  assert.deepEqual(out.ruCounts, [
    '1 мод',
    '2 мода',
    '5 модов',
    '11 модов',
    '12 модов',
    '21 мод',
    '22 мода',
    '111 модов',
    '0 модов',
    '14 модов',
    '104 мода',
    '1001 мод',
  ]);
  assert.deepEqual(out.en, ['en', 'en', 'Close', '3 of 4', '', 'Нет такого', ' Закрыть']);
  assert.deepEqual(out.enCounts, ['1 mod', '0 mods', '21 mods', '2 mods']);
  assert.deepEqual(out.enMissing, ['1 файл', '3 героя']);
  assert.deepEqual(out.upper, ['ru', 'Закрыть', 'ru']);
  assert.deepEqual(out.none, ['ru', 'Закрыть']);
  await close();
});

test('call: api requests, the background video, the file the back end records from, and failures', async () => {
  const { page, errors, close } = await bridgePage();
  const out = await page.evaluate(async () => {
    const r = {};
    r.undo = await window.zelv.call('undo');
    r.toggle = await window.zelv.call('toggle', 'a', undefined, 0);
    await window.zelv.call('createBackground', new Uint8Array([1, 2, 3]));
    await window.zelv.call('createBackground', new Uint8Array([4]), 'Видео 1+1.webm');
    await window.zelv.call(
      'recordBackground',
      new File([new Uint8Array([5])], 'a.mp4', { type: 'video/mp4' }),
      7,
      false,
    );
    await window.zelv.call('recordBackground', new Uint8Array([6]), 4, true);
    r.calls = window.__shellCalls.map((c) => ({ ...c }));
    window.__shellAnswer = () => {
      throw new Error('unknown method nope');
    };
    r.failed = await window.zelv.call('nope').then(
      () => 'resolved',
      (e) => [e instanceof Error, e.message],
    );
    window.__shellAnswer = () => Promise.reject('Внутренняя ошибка программы');
    r.failedText = await window.zelv.call('view').then(
      () => 'resolved',
      (e) => [e instanceof Error, e.message],
    );
    r.pathForFile = window.zelv.pathForFile({});
    return r;
  });
  assert.deepEqual(out.undo, { cmd: 'api', args: { method: 'undo', args: [] } });
  assert.deepEqual(out.toggle, { cmd: 'api', args: { method: 'toggle', args: ['a', null, 0] } });
  assert.deepEqual(out.calls.slice(2), [
    { cmd: 'create_background', args: null, headers: { 'x-name': '' }, body: [1, 2, 3] },
    {
      cmd: 'create_background',
      args: null,
      headers: { 'x-name': '%D0%92%D0%B8%D0%B4%D0%B5%D0%BE%201%2B1.webm' },
      body: [4],
    },
    // (the stand-in shell lists a File body as no bytes)
    { cmd: 'record_background', args: null, headers: { 'x-seconds': '7', 'x-zoom': '0', 'x-kind': 'video' }, body: [] },
    {
      cmd: 'record_background',
      args: null,
      headers: { 'x-seconds': '4', 'x-zoom': '1', 'x-kind': 'image' },
      body: [6],
    },
  ]);
  assert.deepEqual(out.failed, [true, 'unknown method nope']);
  assert.deepEqual(out.failedText, [true, 'Внутренняя ошибка программы']);
  assert.equal(out.pathForFile, null);
  assert.deepEqual(errors, []);
  await close();
});

test('on: unsubscribing before the confirmation still stops every delivery', async () => {
  const { page, close } = await bridgePage();
  const got = await page.evaluate(async () => {
    const seen = [];
    const early = window.zelv.on('view', (v) => seen.push(['early', v]));
    early();
    const kept = window.zelv.on('view', (v) => seen.push(['kept', v]));
    window.__releaseConfirmations();
    await new Promise((r) => setTimeout(r, 0));
    window.__shellEmit('view', 1);
    kept();
    window.__shellEmit('view', 2);
    return seen;
  });
  assert.deepEqual(got, [['kept', 1]]);
  await close();
});

test('file drags find the drop target at the page position of a device position', async () => {
  const { page, close } = await bridgePage({ deviceScaleFactor: 1.5 });
  const got = await page.evaluate(async () => {
    const seen = [];
    window.zelv.onFileDrag({
      enter: (el) => seen.push(['enter', el && el.id]),
      over: (el) => seen.push(['over', el && el.id]),
      leave: () => seen.push(['leave']),
      drop: (paths, el) => seen.push(['drop', paths, el && el.id]),
    });
    window.__releaseConfirmations();
    await new Promise((r) => setTimeout(r, 0));
    // (300, 420) device pixels at 150% is (200, 280) in the page: inside the zone.
    window.__shellEmit('drag-enter', { position: { x: 300, y: 420 } });
    window.__shellEmit('drag-over', { position: { x: 15, y: 15 } });
    window.__shellEmit('drag-over', {});
    window.__shellEmit('drag-leave', {});
    window.__shellEmit('drag-drop', { paths: ['/a.vpk'], position: { x: 160, y: 310 } });
    window.__shellEmit('drag-drop', {});
    return seen;
  });
  assert.deepEqual(got, [
    ['enter', 'zone'],
    ['over', null],
    ['over', null],
    ['leave'],
    ['drop', ['/a.vpk'], 'zone'],
    ['drop', [], null],
  ]);
  await close();
});

test('title areas move and maximise the window; the context menu only in text fields', async () => {
  const { page, close } = await bridgePage();
  const shellCalls = () => page.evaluate(() => window.__shellCalls.splice(0).map((c) => c.cmd));
  for (const [id, moves] of [
    ['inner', true],
    ['brand', true],
    ['tbspan', true],
    ['btn', false],
    ['lbl', false],
    ['link', false],
    ['navitem', false],
    ['plain', false],
  ]) {
    await page.click('#' + id);
    assert.deepEqual(await shellCalls(), moves ? ['drag'] : [], id);
  }
  await page.dblclick('#inner');
  assert.deepEqual(await shellCalls(), ['drag', 'maximize'], 'the second press starts no drag');
  await page.dblclick('#tbspan');
  assert.deepEqual(await shellCalls(), ['drag'], "double clicks in the toolbar are the frame's");
  const menus = await page.evaluate(() =>
    ['inp', 'ta', 'plain', 'inner'].map((id) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById(id).dispatchEvent(e);
      return e.defaultPrevented;
    }),
  );
  assert.deepEqual(menus, [false, false, true, true]);
  await close();
});
