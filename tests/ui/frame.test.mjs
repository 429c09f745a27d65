// The application frame against the fake back end: status card rules, badges, task cards, navigation,
// drops, window buttons, the look from the settings, shortcuts, failed requests and what's new.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

async function frame(opts = {}) {
  const fake = await h.open({ view: view(), ...opts });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.waitForSelector('.status-card', { state: 'attached' });
  return fake;
}

const on = mod({ id: 'on', enabled: true });
const off = mod({ id: 'off' });

test('status card: the first rule that holds', async () => {
  const fake = await frame();
  const cases = [
    [
      { found: false, error: 'x' },
      [on],
      'bad',
      'Dota 2 не найдена',
      'Укажи папку в настройках',
      true,
      'Запустить Dota',
    ],
    [{ syncing: true, running: true }, [on], 'busy', 'Применяю…', 'Копирую файлы модов', true, 'Dota запущена'],
    [
      { running: true, pending: true },
      [on],
      'warn',
      'Dota запущена',
      'Изменения применятся после выхода из игры',
      true,
      'Dota запущена',
    ],
    [{ running: true }, [on], 'ok', 'Dota запущена', '1 мод включён', true, 'Dota запущена'],
    [{ error: 'Файлы Dota заняты' }, [on], 'bad', 'Нужна помощь', 'Файлы Dota заняты', false, 'Запустить Dota'],
    [
      { mount: 'language', connected: false, launch: { required: '-language dutch' } },
      [off],
      'warn',
      'Последний шаг',
      'Параметр запуска -language dutch',
      false,
      'Запустить Dota',
    ],
    [
      { mount: 'language', connected: false, launch: null },
      [off],
      'warn',
      'Последний шаг',
      'Параметр запуска ',
      false,
      'Запустить Dota',
    ],
    [
      { connected: false },
      [on],
      'warn',
      'Моды не подключены',
      'Нажми «Запустить» — программа подключит',
      false,
      'Запустить Dota',
    ],
    [{ connected: false }, [off], 'idle', 'Чистая Dota', 'Все моды выключены', false, 'Запустить Dota'],
    [{}, [on, mod({ id: 'x', enabled: true })], 'ok', 'Моды подключены', '2 мода включено', false, 'Запустить Dota'],
  ];
  for (const [status, mods, tone, title, line, disabled, label] of cases) {
    await fake.setView(view({ status, mods }));
    const got = await fake.page.evaluate(() => {
      const c = document.querySelector('.status-card');
      const l = document.querySelector('.launch');
      return [
        c.className,
        c.querySelector('.status-title').textContent,
        c.querySelector('.status-sub').textContent,
        c.title,
        l.disabled,
        l.textContent,
      ];
    });
    assert.deepEqual(got, ['status-card ' + tone, title, line, line, disabled, label], JSON.stringify(status));
  }
  assert.equal(await fake.page.locator('.status-card').count(), 1, 'the card is built once');
  // The launch option is never split over two lines of the narrow card.
  for (const required of ['-language dutch', '-language schinese']) {
    await fake.setView(view({ status: { mount: 'language', connected: false, launch: { required } }, mods: [off] }));
    const tops = await fake.page.evaluate((opt) => {
      const sub = document.querySelector('.status-sub');
      const text = [...sub.childNodes].map((n) => n.textContent).join('');
      const r = document.createRange();
      const node = [...sub.querySelectorAll('*'), sub]
        .flatMap((e) => [...e.childNodes])
        .find((n) => n.nodeType === 3 && n.textContent.includes(opt));
      r.selectNodeContents(node);
      return [text, new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size];
    }, required);
    assert.deepEqual(tops, ['Параметр запуска ' + required, 1]);
  }
});

test('launch button sends launchDota and pulses until a while after the answer', async () => {
  const fake = await frame({ clock: true });
  await fake.pauseClock();
  await fake.page.click('.launch');
  assert.deepEqual(fake.callsOf('launchDota'), [[]]);
  await fake.page.clock.runFor(1100);
  assert.equal(await fake.page.locator('.launch.busy').count(), 1);
  await fake.page.clock.runFor(150);
  assert.equal(await fake.page.locator('.launch.busy').count(), 0);
});

test('badges follow each whole view', async () => {
  const fake = await frame();
  const badges = () =>
    fake.page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.nav-item')]
          .map((b) => {
            const badge = b.querySelector('.nav-badge');
            return [b.dataset.page, [badge.textContent, badge.className, badge.title]];
          })
          .filter(([id]) => ['mods', 'settings', 'wardrobe'].includes(id)),
      ),
    );
  await fake.setView(
    view({
      totals: { conflicts: 3 },
      update: { status: 'ready', version: '2.3.0' },
      mods: [mod({ id: 'a', updatable: true }), mod({ id: 'b', updatable: true }), off],
    }),
  );
  assert.deepEqual(await badges(), {
    mods: ['3', 'nav-badge warn', 'Конфликты между модами'],
    wardrobe: ['2', 'nav-badge accent', 'Есть обновления модов'],
    settings: ['1', 'nav-badge accent', 'Готово обновление 2.3.0'],
  });
  await fake.setView(view({ update: { status: 'available', version: '2.3.0' } }));
  assert.deepEqual(await badges(), {
    mods: ['', 'nav-badge', ''],
    wardrobe: ['', 'nav-badge', ''],
    settings: ['', 'nav-badge', ''],
  });
});

test('task cards from "tasks" events: bars, details, cancelling and leaving', async () => {
  const fake = await frame();
  const cards = () =>
    fake.page.evaluate(() =>
      [...document.querySelectorAll('.task-card:not(.out)')].map((c) => [
        c.querySelector('.task-title').textContent,
        c.querySelector('.task-bar').classList.contains('indeterminate'),
        c.querySelector('.task-fill').style.width,
        c.querySelector('.task-detail').textContent,
      ]),
    );
  await fake.emit('tasks', [
    { id: 1, title: 'Добавляю a.zip', progress: null, detail: null },
    { id: 2, title: 'Скачиваю', progress: 0.456, detail: '3 МБ' },
  ]);
  assert.deepEqual(await cards(), [
    ['Добавляю a.zip', true, '0%', 'Подготовка…'],
    ['Скачиваю', false, '46%', '3 МБ'],
  ]);
  await fake.page.click('.task-card >> nth=1 >> .icon-btn');
  assert.deepEqual(fake.callsOf('cancelTask'), [[2]]);
  await fake.emit('tasks', [
    { id: 1, title: 'Добавляю a.zip', progress: 1, detail: 'готово' },
    { id: 2, title: 'Скачиваю', progress: 0.5, detail: '4 МБ' },
  ]);
  assert.deepEqual(await cards(), [
    ['Добавляю a.zip', false, '100%', 'готово'],
    ['Скачиваю', false, '50%', 'Отменяю…'],
  ]);
  // The fade is a timer of the page: a busy machine may end it before the next look, so the fade is
  // recorded as it starts.
  await fake.page.evaluate(() => {
    window.fading = [];
    new MutationObserver((changes) => {
      for (const c of changes)
        if (c.target.classList.contains('out')) window.fading.push(c.target.querySelector('.task-title').textContent);
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
  });
  await fake.emit('tasks', [{ id: 2, title: 'Скачиваю', progress: 0.5, detail: null }]);
  assert.deepEqual(await cards(), [['Скачиваю', false, '50%', 'Отменяю…']]);
  assert.deepEqual(await fake.page.evaluate(() => window.fading), ['Добавляю a.zip'], 'a finished task fades out');
  await fake.page.waitForFunction(() => document.querySelectorAll('.task-card').length === 1);
});

test('navigation: buttons, __nav, unknown ids and the capsule', async () => {
  const fake = await frame();
  const active = () =>
    fake.page.evaluate(() => [...document.querySelectorAll('.nav-item.active')].map((b) => b.dataset.page));
  assert.deepEqual(await active(), ['home'], 'every start opens on home');
  await fake.page.click('.nav-item[data-page="tools"]');
  assert.deepEqual(await active(), ['tools']);
  await fake.page.evaluate(() => window.__nav('support'));
  assert.deepEqual(await active(), ['support']);
  await fake.page.evaluate(() => window.__nav('nothing'));
  assert.deepEqual(await active(), ['home']);
  const capsule = await fake.page.evaluate(() => {
    const c = document.getElementById('navIndicator');
    const b = document.querySelector('.nav-item.active');
    return [c.classList.contains('ready'), c.style.transform, b.offsetTop];
  });
  assert.deepEqual(capsule, [true, `translateY(${capsule[2]}px)`, capsule[2]]);
  assert.deepEqual(fake.callsOf('rendererReady'), [[]]);
});

test('the "navigate" event opens a page', async () => {
  const fake = await frame();
  await fake.emit('navigate', { page: 'settings', action: 'restore:/tmp/a.zelvbak' });
  assert.equal(await fake.page.evaluate(() => document.querySelector('.nav-item.active').dataset.page), 'settings');
});

test('drops: the zone shows outside marked elements; a drop imports or hands the paths over', async () => {
  const fake = await frame();
  const { page } = fake;
  await page.evaluate(() => {
    const el = document.createElement('div');
    el.dataset.dropFile = '';
    Object.assign(el.style, { position: 'fixed', left: '600px', top: '300px', width: '100px', height: '100px' });
    el.id = 'target';
    el.addEventListener('zelv-files', (e) => {
      window.handed = e.detail;
    });
    document.body.append(el);
  });
  const zone = () =>
    page.evaluate(() => [
      document.getElementById('dropzone').classList.contains('show'),
      document.getElementById('target').classList.contains('drop'),
    ]);
  await fake.drag('enter', { position: { x: 100, y: 100 } });
  assert.deepEqual(await zone(), [true, false]);
  await fake.drag('over', { position: { x: 650, y: 350 } });
  assert.deepEqual(await zone(), [false, true]);
  await fake.drag('drop', { position: { x: 650, y: 350 }, paths: ['/v/a.webm'] });
  assert.deepEqual(await zone(), [false, false]);
  assert.deepEqual(await page.evaluate(() => window.handed), ['/v/a.webm']);
  assert.deepEqual(fake.callsOf('importPaths'), []);
  await fake.drag('over', { position: { x: 100, y: 100 } });
  await fake.drag('leave');
  assert.deepEqual(await zone(), [false, false]);
  await fake.drag('drop', { position: { x: 100, y: 100 }, paths: [] });
  await fake.drag('drop', { position: { x: 100, y: 100 }, paths: ['/d/a.vpk', '/d/b.zip'] });
  assert.deepEqual(fake.callsOf('importPaths'), [[['/d/a.vpk', '/d/b.zip']]]);
  assert.equal(await page.evaluate(() => document.querySelector('.nav-item.active').dataset.page), 'mods');
});

test('window buttons and window events', async () => {
  const fake = await frame();
  for (const b of ['close', 'minimize', 'maximize']) await fake.page.click(`[data-win="${b}"]`, { force: true });
  await fake.page.dblclick('#toolbar', { position: { x: 400, y: 20 } });
  assert.deepEqual(fake.callsOf('win'), [['close'], ['minimize'], ['maximize'], ['maximize']]);
  await fake.emit('win', { maximized: true });
  await fake.emit('win', { focused: false });
  assert.deepEqual(
    await fake.page.evaluate(() => [
      document.body.classList.contains('maximized'),
      document.documentElement.classList.contains('blurred'),
    ]),
    [true, true],
  );
  await fake.emit('win', { focused: true });
  assert.equal(await fake.page.evaluate(() => document.documentElement.classList.contains('blurred')), false);
});

test('the look from the settings lands on the root', async () => {
  const fake = await frame();
  const root = () =>
    fake.page.evaluate(() => {
      const r = document.documentElement;
      return [r.dataset.ui, r.dataset.wall, r.dataset.accent, r.classList.contains('liquid')];
    });
  const cases = [
    [{ ui: 'glass', wallpaper: 'nebula', accent: 'pink', liquid: true }, ['glass', 'nebula', 'pink', true]],
    [{ ui: '', wallpaper: '', accent: '', liquid: false }, ['kestrow', 'aurora', 'blue', false]],
    [{ ui: 'float', wallpaper: 'ocean', accent: 'teal', liquid: null }, ['float', 'ocean', 'teal', true]],
  ];
  for (const [settings, want] of cases) {
    await fake.setView(view({ settings }));
    assert.deepEqual(await root(), want);
  }
});

// A page's search box in the toolbar, holding "abc", for Ctrl+F to find.
const addSearch = (page) =>
  page.evaluate(() => {
    const s = document.createElement('div');
    s.className = 'search';
    s.innerHTML = '<input id="q" value="abc">';
    document.getElementById('toolbar').append(s);
  });

test('Ctrl+Z undoes only with an undo entry and outside text fields; Ctrl+F finds the search', async () => {
  const fake = await frame();
  const { page } = fake;
  await page.keyboard.press('Control+z');
  assert.deepEqual(fake.callsOf('undo'), []);
  await fake.setView(view({ undo: { id: 'h1', label: 'Включён «A»', at: 1 } }));
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+Shift+z');
  // The request reaches the fake back end a moment after the key.
  await fake.until((f) => f.callsOf('undo').length > 0);
  assert.deepEqual(fake.callsOf('undo'), [[]]);
  await addSearch(page);
  await page.keyboard.press('Control+f');
  assert.deepEqual(
    await page.evaluate(() => [
      document.activeElement.id,
      document.activeElement.selectionEnd - document.activeElement.selectionStart,
    ]),
    ['q', 3],
  );
  await page.keyboard.press('Control+z');
  assert.deepEqual(fake.callsOf('undo'), [[]], "Ctrl+Z inside a field is the field's");
});

test('Ctrl+Z and Ctrl+F on the Russian layout, where the keys arrive as "я" and "а"', async () => {
  const fake = await frame();
  const { page } = fake;
  const press = (key, code) =>
    page.evaluate(
      ([k, c]) => {
        const e = new KeyboardEvent('keydown', { key: k, code: c, ctrlKey: true, bubbles: true, cancelable: true });
        (document.activeElement || document.body).dispatchEvent(e);
        return e.defaultPrevented;
      },
      [key, code],
    );
  await fake.setView(view({ undo: { id: 'h1', label: 'Включён «A»', at: 1 } }));
  assert.equal(await press('я', 'KeyZ'), true);
  await fake.until((f) => f.callsOf('undo').length > 0);
  assert.deepEqual(fake.callsOf('undo'), [[]]);
  await addSearch(page);
  assert.equal(await press('а', 'KeyF'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
});

test("a failed request becomes one error toast without the shell's prefix", async () => {
  const fake = await frame({
    handlers: {
      launchDota: () => {
        throw new Error("Error invoking remote method 'api': Error: Внутренняя ошибка программы");
      },
    },
  });
  await fake.page.click('.launch');
  await fake.page.waitForSelector('.toast.error');
  assert.deepEqual(await fake.page.evaluate(() => [...document.querySelectorAll('.toast')].map((t) => t.textContent)), [
    'Внутренняя ошибка программы',
  ]);
});

test('toast events are shown', async () => {
  const fake = await frame();
  await fake.emit('toast', { text: 'Добавлен «<i>A</i>»', kind: 'success' });
  assert.deepEqual(
    await fake.page.evaluate(() =>
      [...document.querySelectorAll('.toast')].map((t) => [t.className, t.textContent, t.querySelectorAll('i').length]),
    ),
    [['toast success', 'Добавлен «<i>A</i>»', 0]],
  );
});

test("what's new after an update: shown once, closing marks it seen", async () => {
  const versions = [
    { version: '2.2.2', date: '2026-01-10', items: ['Новое'] },
    { version: '2.2.1', date: '2026-01-01', items: ['Исправлено', 'Ещё'] },
  ];
  const fake = await frame({ handlers: { whatsNew: ([all]) => (all ? versions : versions) } });
  await fake.page.waitForSelector('.sheet');
  assert.deepEqual(
    await fake.page.evaluate(() => [
      document.querySelector('.sheet h2').textContent,
      document.querySelectorAll('.sheet li').length,
      document.querySelectorAll('.sheet h4').length,
    ]),
    ['Что нового в Zelvora 2.2.2', 3, 0],
  );
  await fake.page.keyboard.press('Escape');
  await fake.page.waitForFunction(() => !document.querySelector('.overlay.show'));
  assert.deepEqual(fake.callsOf('whatsNew'), [[false]]);
  assert.deepEqual(fake.callsOf('markSeen'), [[]]);

  const none = await frame({ handlers: { whatsNew: [] } });
  await none.until((f) => f.callsOf('whatsNew').length === 1);
  await none.settled();
  assert.equal(await none.page.locator('.sheet').count(), 0);
});

test('a start that takes the user through the first steps shows them alone; the versions so far count as seen', async () => {
  const versions = [{ version: '2.2.2', date: '2026-01-10', items: ['Новое'] }];
  const first = (over) => view({ ...over, settings: { onboarded: false } });
  const cases = [
    // view, what opens, whatsNew asked, markSeen sent at start
    [first({ status: { found: false } }), 'onboarding', 0, 1],
    [first({ mods: [] }), 'onboarding', 0, 1],
    // A library and a found game: no first steps, so what's new is shown as after any update.
    [first({ mods: [mod({ id: 'a' })] }), 'whatsnew', 1, 0],
  ];
  for (const [v, opens, asked, seen] of cases) {
    const fake = await frame({ view: v, handlers: { whatsNew: versions, markSeen: true, updateSettings: true } });
    await fake.page.waitForSelector(opens === 'onboarding' ? '.sheet .onboarding' : '.sheet .whatsnew');
    await fake.until((f) => f.callsOf('whatsNew').length + f.callsOf('markSeen').length === 1);
    assert.equal(await fake.page.locator('.sheet').count(), 1, opens);
    assert.deepEqual([fake.callsOf('whatsNew').length, fake.callsOf('markSeen').length], [asked, seen], opens);
    if (opens === 'onboarding') {
      // Closing the first steps brings no second sheet.
      await fake.page.keyboard.press('Escape');
      await fake.until((f) => f.callsOf('updateSettings').length === 1);
      await fake.page.waitForFunction(() => !document.querySelector('.overlay.show'));
      assert.equal(await fake.page.locator('.sheet .whatsnew').count(), 0);
      assert.equal(fake.callsOf('whatsNew').length, 0);
    }
    await fake.close();
  }
});

test('catalog mods update at start when asked, one at a time, not while the game runs', async () => {
  const mods = [mod({ id: 'u1', updatable: true }), mod({ id: 'n' }), mod({ id: 'u2', updatable: true })];
  const cases = [
    [{ autoUpdateMods: true }, {}, [['u1'], ['u2']]],
    [{ autoUpdateMods: true }, { running: true }, []],
    [{}, {}, []],
  ];
  for (const [settings, status, want] of cases) {
    const fake = await frame({ view: view({ mods, settings, status }), blankPages: ['home'] });
    // The run ends with the second update, with the fresh view of a running game, or before it starts.
    await fake.until(
      (f) =>
        f.callsOf('updateMod').length === want.length &&
        f.callsOf('whatsNew').length === 1 &&
        (!settings.autoUpdateMods || f.callsOf('view').length === 2),
    );
    await fake.settled();
    assert.deepEqual(fake.callsOf('updateMod'), want);
    assert.equal(fake.callsOf('catalogLoad').length, settings.autoUpdateMods ? 1 : 0);
    await fake.close();
  }
});
