// The settings page against the fake back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view } from './support/views.mjs';
import { brokenWords } from './support/words.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

const LANGS = [
  { id: 'english', label: 'English' },
  { id: 'russian', label: 'Русский' },
  { id: 'german', label: 'Deutsch' },
];

async function page(over = {}, handlers = {}, opts = {}) {
  const fake = await h.open({ view: view(over), handlers: { languages: LANGS, ...handlers }, ...opts });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('settings'));
  await fake.page.waitForSelector('.set-row');
  return fake;
}

const rowText = (fake, title) =>
  fake.page.evaluate((t) => {
    const r = [...document.querySelectorAll('.content .set-row')].find(
      (x) => x.querySelector('.set-title')?.textContent === t,
    );
    return r ? r.querySelector('.set-text').innerText.replace(/\s+/g, ' ').trim() : null;
  }, title);
const titles = (fake) =>
  fake.page.evaluate(() =>
    [...document.querySelectorAll('.content .set-row:not([hidden]) .set-title')].map((x) => x.textContent),
  );
const settingsCalls = (fake) => fake.callsOf('updateSettings').map((a) => a[0]);

test('the mount method: language rows, the launch-state table and the English-text row', async () => {
  const cases = [
    [{ mount: 'gameinfo' }, {}, null, false],
    [{}, { launch: null }, 'Параметр запуска Steam Проверяю…', true],
    [
      {},
      { launch: { ok: true, viaSteam: true, required: '-language dutch' } },
      'Параметр запуска Steam Язык Dota в Steam — dutch, всё подходит',
      false,
    ],
    [
      {},
      { launch: { ok: true, required: '-language dutch' } },
      'Параметр запуска Steam Стоит -language dutch — всё подходит',
      false,
    ],
    [
      {},
      { launch: { ok: false, required: '-language dutch', given: 'russian' } },
      'Параметр запуска Steam Сейчас стоит -language russian — замени на -language dutch',
      true,
    ],
    [
      { gameLang: 'german' },
      { launch: { ok: false, required: '-language german', given: '' } },
      'Параметр запуска Steam Добавь -language german',
      true,
    ],
  ];
  for (const [settings, status, launchText, write] of cases) {
    const fake = await page({ settings, status: { mount: settings.mount || 'language', ...status } });
    const all = await titles(fake);
    assert.equal(all.includes('Язык игры'), !!launchText, JSON.stringify(settings));
    assert.equal(await rowText(fake, 'Параметр запуска Steam'), launchText);
    assert.equal(all.includes('Английский текст'), !!launchText && !settings.gameLang);
    if (launchText) {
      assert.equal(await fake.page.locator('.launch-row .btn.primary').count(), write ? 1 : 0);
      await fake.until((f) => f.callsOf('languages').length === 1);
      assert.equal(await fake.page.inputValue('select.select'), settings.gameLang || 'english');
    }
    await fake.close();
  }
});

test('no launch state: the copy button reads "Скопировать" and copies the empty text; a game language is sent at once', async () => {
  const fake = await page({ status: { mount: 'language', launch: null } }, { copyText: true });
  await fake.page.click('.launch-row .btn >> text=Скопировать');
  await fake.page.waitForSelector('.toast.success');
  assert.deepEqual(fake.callsOf('copyText'), [['']]);
  await fake.until((f) => f.callsOf('languages').length === 1);
  await fake.page.selectOption('select.select', 'german');
  assert.deepEqual(settingsCalls(fake), [{ gameLang: 'german' }]);
  assert.equal(await fake.page.textContent('select.select option[value="english"]'), 'English (через голландский)');
});

test('the connection line', async () => {
  const cases = [
    [{ mount: 'language', folderName: 'zelvora', connected: true }, 0, 'ok', 'Через папку zelvora — Dota видит моды'],
    [{ mount: 'gameinfo', connected: true }, 0, 'ok', 'Подключено через gameinfo.gi'],
    [{ found: false }, 0, 'bad', 'Dota не найдена'],
    [
      { mount: 'language', folderName: 'zelvora', connected: false },
      0,
      'warn',
      'Моды лежат в zelvora, осталось поставить параметр запуска',
    ],
    [{ mount: 'gameinfo', connected: false, running: true }, 2, 'warn', 'Не подключено (закрой Dota)'],
    [{ mount: 'gameinfo', connected: false }, 2, 'warn', 'Не подключено — нажми «Проверить»'],
    [{ mount: 'gameinfo', connected: false }, 0, 'idle', 'Не требуется — моды выключены'],
  ];
  const fake = await page();
  for (const [status, enabled, tone, text] of cases) {
    await fake.setView(view({ status, totals: { enabled } }));
    const got = await fake.page.evaluate(() => {
      const s = [...document.querySelectorAll('.set-row')]
        .find((r) => r.querySelector('.set-title').textContent === 'Подключение модов')
        .querySelector('.set-status');
      return [s.querySelector('.dot').className, s.textContent];
    });
    assert.deepEqual(got, ['dot ' + tone, text], JSON.stringify(status));
  }
});

test('looks: the picker mark, wallpaper and refraction rows, accents and values outside the tables', async () => {
  const cases = [
    [{ ui: 'kestrow' }, 'kestrow', false, false, 'blue', 'Синий'],
    [{ ui: 'glass', wallpaper: 'ocean', accent: 'teal' }, 'glass', true, true, 'teal', 'Бирюзовый'],
    [{ ui: 'float', wallpaper: 'ember', accent: 'gold' }, 'float', true, false, null, 'Синий'],
    [{ ui: 'classic', wallpaper: 'nebula' }, 'classic', false, false, 'blue', 'Синий'],
  ];
  const fake = await page();
  for (const [settings, active, walls, liquid, accent, accentName] of cases) {
    await fake.setView(view({ settings }));
    const got = await fake.page.evaluate(() => ({
      active: [...document.querySelectorAll('.ui-option.active')].map((b) => b.dataset.uiOption),
      walls: !!document.querySelector('.swatches') && !document.querySelector('.swatches').closest('.set-row').hidden,
      wall: [...document.querySelectorAll('.swatch.active')].map((b) => b.dataset.wall),
      wallName: document.querySelector('.swatches')?.closest('.set-row').querySelector('.set-desc').textContent,
      liquid: [...document.querySelectorAll('.set-row')].some(
        (r) => !r.hidden && r.querySelector('.set-title').textContent === 'Преломление стекла',
      ),
      accent: [...document.querySelectorAll('.accent-dot.active')].map((b) => b.dataset.accentOption),
      accentName: document.querySelector('.accents').closest('.set-row').querySelector('.set-desc').textContent,
    }));
    assert.deepEqual(got.active, [active]);
    assert.equal(got.walls, walls, settings.ui);
    assert.equal(got.liquid, liquid, settings.ui);
    assert.deepEqual(got.accent, accent ? [accent] : []);
    assert.equal(got.accentName, accentName);
    if (walls) {
      const known = settings.wallpaper === 'ocean';
      assert.deepEqual(got.wall, known ? ['ocean'] : []);
      assert.equal(got.wallName, known ? 'Океан' : 'Аврора');
    }
  }
  // The marks wait for the view; the request goes at once.
  await fake.page.click('[data-ui-option="dota"]');
  await fake.page.click('[data-accent-option="pink"]');
  await fake.until((f) => f.callsOf('updateSettings').length === 2);
  assert.deepEqual(settingsCalls(fake), [{ ui: 'dota' }, { accent: 'pink' }]);
  assert.equal(await fake.page.getAttribute('[data-ui-option="dota"]', 'class'), 'ui-option');
});

test('switches follow the view without sending, and a click sends the new state', async () => {
  const fake = await page({ settings: { autoUpdate: undefined, usageStats: false, autostart: 1, notifications: 0 } });
  const states = () =>
    fake.page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.content .switch')].map((s) => [
          s.getAttribute('aria-label'),
          s.classList.contains('on'),
        ]),
      ),
    );
  const s = await states();
  assert.deepEqual(
    [s['Обновлять автоматически'], s['Анонимная статистика'], s['Запуск при входе в систему'], s['Уведомления']],
    [true, false, true, false],
  );
  await fake.page.click('.switch[aria-label="Уведомления"]');
  await fake.until((f) => f.callsOf('updateSettings').length === 1);
  assert.deepEqual(settingsCalls(fake), [{ notifications: true }]);
  await fake.setView(view({ settings: { notifications: false } }));
  assert.equal((await states())['Уведомления'], false);
  assert.equal(fake.callsOf('updateSettings').length, 1);
});

test('the update states, buttons rebuilt only for a new status or version', async () => {
  const at = Date.UTC(2026, 0, 15, 9, 5);
  const hm = (lang) =>
    new Date(at).toLocaleTimeString(lang === 'en' ? 'en-GB' : 'ru-RU', { hour: '2-digit', minute: '2-digit' });
  const cases = [
    [{ status: 'dev' }, 'idle', 'Обновления работают только в установленной программе', ['Что нового']],
    [undefined, 'idle', 'Версия 2.2.2', ['Проверить', 'Что нового']],
    [{ status: 'weird' }, 'idle', 'Версия 2.2.2', ['Проверить', 'Что нового']],
    [{ status: 'checking' }, 'busy', 'Проверяю обновления…', ['Проверить!', 'Что нового']],
    [
      { status: 'none', checkedAt: at },
      'ok',
      `Версия 2.2.2 — последняя (проверено в ${hm('ru')})`,
      ['Проверить', 'Что нового'],
    ],
    [{ status: 'available', version: '2.3.0' }, 'ok', 'Есть версия 2.3.0', ['Скачать', 'Что нового']],
    [
      { status: 'downloading', version: '2.3.0', progress: 40 },
      'busy',
      'Скачиваю версию 2.3.0: 40%',
      ['Проверить!', 'Что нового'],
    ],
    [{ status: 'downloading', version: '2.3.0' }, 'busy', 'Скачиваю версию 2.3.0: 0%', ['Проверить!', 'Что нового']],
    [
      { status: 'ready', version: '2.3.0' },
      'ok',
      'Версия 2.3.0 скачана — перезапусти программу',
      ['Перезапустить и обновить', 'Что нового'],
    ],
    [
      { status: 'error', error: 'Сервер молчит', checkedAt: at },
      'warn',
      `Сервер молчит (проверено в ${hm('ru')})`,
      ['Проверить', 'Что нового'],
    ],
    [{ status: 'error' }, 'warn', 'Не получилось проверить', ['Проверить', 'Что нового']],
    [
      { status: 'error', error: 'Обновление 2.3.0 не установилось: the installer is damaged' },
      'warn',
      'Обновление 2.3.0 не установилось: the installer is damaged',
      ['Проверить', 'Что нового'],
    ],
  ];
  const fake = await page();
  const read = () =>
    fake.page.evaluate(() => {
      const r = [...document.querySelectorAll('.set-row')].find(
        (x) => x.querySelector('.set-title').textContent === 'Zelvora',
      );
      return {
        dot: r.querySelector('.set-status .dot').className,
        text: r.querySelector('.set-status').textContent,
        buttons: [...r.querySelectorAll('.btn-pair .btn')].map((b) => b.textContent + (b.disabled ? '!' : '')),
      };
    });
  for (const [update, tone, text, buttons] of cases) {
    await fake.setView({ ...view(), update });
    assert.deepEqual(await read(), { dot: 'dot ' + tone, text, buttons }, JSON.stringify(update));
  }
  // Progress alone keeps the same buttons.
  await fake.setView(view({ update: { status: 'downloading', version: '2.4.0', progress: 10 } }));
  await fake.page.evaluate(() => {
    window.kept = document.querySelector('.btn-pair .btn');
  });
  await fake.setView(view({ update: { status: 'downloading', version: '2.4.0', progress: 70 } }));
  assert.equal(await fake.page.evaluate(() => window.kept === document.querySelector('.btn-pair .btn')), true);
});

test('update server prompt: an empty entry is sent as empty, cancel sends nothing', async () => {
  const fake = await page({ update: { status: 'idle', url: 'https://upd.example/' } });
  const open = () => fake.page.click('.set-row:has(.set-title:text-is("Сервер обновлений")) .btn');
  assert.equal(
    await fake.page.textContent('.set-row:has(.set-title:text-is("Сервер обновлений")) .set-desc'),
    'https://upd.example/',
  );
  await open();
  assert.equal(await fake.page.inputValue('.sheet input.field'), 'https://upd.example/');
  await fake.page.click('.sheet .btn:not(.primary)');
  await open();
  await fake.page.fill('.sheet input.field', '  http://mirror.local/  ');
  await fake.page.click('.sheet .btn.primary');
  await open();
  await fake.page.fill('.sheet input.field', '');
  await fake.page.click('.sheet .btn.primary');
  await fake.until((f) => f.callsOf('updateSettings').length === 2);
  assert.deepEqual(settingsCalls(fake), [{ updateUrl: 'http://mirror.local/' }, { updateUrl: '' }]);
});

const INFO = {
  ok: true,
  file: '/home/u/backup.zelv',
  createdAt: Date.UTC(2026, 0, 10, 14, 3),
  version: '2.2.0',
  size: 3 * 1024 * 1024,
  mods: 12,
  newMods: 4,
  profiles: [{ name: 'Основной' }, { name: 'Рейтинг' }],
};

test('the restore sheet: from the picker, from an opened file, unreadable files and the settings switch', async () => {
  const fake = await page(
    {},
    {
      backupPick: () => INFO,
      backupInfo: ([p]) => (p === '/bad.zelv' ? { ok: false, error: 'Не архив' } : { ...INFO, file: p, profiles: [] }),
    },
  );
  await fake.page.click('.btn >> text=Восстановить…');
  await fake.page.waitForSelector('.sheet .restore');
  const sheetText = await fake.page.evaluate(() =>
    [...document.querySelectorAll('.restore .kv-cell')].map((c) => c.innerText.replace(/\s+/g, ' ')),
  );
  assert.deepEqual(sheetText, ['12 Модов в копии', '4 Новых для этого ПК', 'Основной, Рейтинг Профили']);
  assert.match(
    await fake.page.textContent('.restore .sheet-sub'),
    /^10 января 2026 г\.?,? (в )?17:03|^10 января 2026 г\.?,? (в )?\d\d:03 · Zelvora 2.2.0 · 3\.0 МБ$/,
  );
  await fake.page.click('.restore .btn.primary');
  await fake.page.evaluate(() => window.__nav('settings', 'restore:/home/u/other.zelv'));
  const open = '.overlay:not(.hide) .restore';
  await fake.page.waitForSelector(open + ' .switch');
  assert.equal(await fake.page.textContent(open + ' .kv-cell:nth-child(3) .kv-value'), '—');
  await fake.page.click(open + ' .switch');
  await fake.page.click(open + ' .btn.primary');
  await fake.page.evaluate(() => window.__nav('settings', 'restore:/bad.zelv'));
  await fake.page.waitForSelector('.toast.error >> text=Не архив');
  await fake.until((f) => f.callsOf('backupImport').length === 2);
  assert.deepEqual(fake.callsOf('backupImport'), [
    ['/home/u/backup.zelv', true],
    ['/home/u/other.zelv', false],
  ]);
  assert.deepEqual(fake.callsOf('backupInfo'), [['/home/u/other.zelv'], ['/bad.zelv']]);
  assert.equal(await fake.page.locator('.overlay:not(.hide) .restore').count(), 0);
});

test('the restore sheet keeps long profile names whole, in the narrowest window', async () => {
  const profiles = [{ name: 'Основной' }, { name: 'Профиль для рейтинговых игр с друзьями по выходным' }];
  for (const lang of ['ru', 'en']) {
    const fake = await page(
      {},
      { backupInfo: ([file]) => ({ ...INFO, file, profiles }) },
      { lang, viewport: { width: 940, height: 600 } },
    );
    await fake.page.evaluate(() => window.__nav('settings', 'restore:/home/u/backup.zelv'));
    await fake.page.waitForSelector('.sheet .restore');
    assert.deepEqual(await brokenWords(fake.page, '.restore'), [], lang);
    await fake.close();
  }
});

test('daily snapshots: empty or failing list, menu entries and the confirmation', async () => {
  for (const answer of [
    [],
    () => {
      throw new Error('нет доступа');
    },
  ]) {
    const fake = await page({}, { autoBackups: answer });
    await fake.page.click('.btn >> text=Вернуть день…');
    await fake.page.waitForSelector('.toast.info >> text=Ежедневных копий пока нет — первая появится сегодня');
    await fake.close();
  }
  const fake = await page(
    {},
    {
      autoBackups: [
        { id: 'd2', day: '2026-01-14', mods: 21 },
        { id: 'd1', day: '2026-01-13', mods: 1 },
      ],
    },
  );
  await fake.page.click('.btn >> text=Вернуть день…');
  assert.deepEqual(await fake.page.locator('.menu-item').allTextContents(), [
    '2026-01-14 · 21 мод',
    '2026-01-13 · 1 мод',
  ]);
  await fake.page.click('.menu-item >> nth=1');
  assert.equal(await fake.page.textContent('.sheet h3'), 'Вернуть список модов за 2026-01-13?');
  await fake.page.click('.sheet .btn.primary');
  await fake.until((f) => f.callsOf('restoreAutoBackup').length === 1);
  assert.deepEqual(fake.callsOf('restoreAutoBackup'), [['d1']]);
});

test('short paths, the missing game folder and the installation banner', async () => {
  const p64 = '/' + 'a'.repeat(63),
    p65 = '/' + 'b'.repeat(64);
  const cases = [
    [
      { gameDir: p64, modFolder: p65 },
      { packaged: true, installed: false, exe: '/tmp/build/zelvora' },
    ],
    [
      { gameDir: '', modFolder: '' },
      { packaged: false, installed: false, exe: '/x' },
    ],
  ];
  const fake = await page();
  for (const [status, install] of cases) {
    await fake.setView({ ...view({ status }), install });
    const got = await fake.page.evaluate(() => {
      const v = [...document.querySelectorAll('.set-value.mono')];
      return {
        values: v.map((x) => [x.textContent, x.title, x.classList.contains('bad')]),
        banners: document.querySelector('.banners').innerText.replace(/\s+/g, ' ').trim(),
      };
    });
    if (status.gameDir) {
      assert.deepEqual(got.values, [
        [p64, p64, false],
        ['/bb…' + 'b'.repeat(58), p65, false],
      ]);
      assert.equal(got.values[1][0].length, 62);
      assert.match(
        got.banners,
        /^Программа запущена не из установленной копии Сейчас работает файл из папки сборки \(\/tmp\/build\/zelvora\)/,
      );
    } else {
      assert.deepEqual(got.values, [
        ['Не найдена', '', true],
        ['—', '', false],
      ]);
      assert.equal(got.banners, '');
    }
  }
});

test('the danger zone asks first; library buttons and the about block', async () => {
  const fake = await page({ totals: { mods: 3, size: 5 * 1024 * 1024 } });
  assert.equal(await rowText(fake, 'Моды на диске'), 'Моды на диске 3 мода, 5.0 МБ');
  assert.equal(await fake.page.textContent('.about .muted'), 'Версия 2.2.2');
  await fake.page.click('.btn.danger >> text=Убрать');
  assert.equal(await fake.page.textContent('.sheet h3'), 'Убрать все моды из игры?');
  await fake.page.click('.sheet .btn:not(.danger)');
  await fake.page.click('.content .btn.danger');
  await fake.page.click('.sheet .btn.danger');
  await fake.page.click('.btn >> text=Выключить все');
  await fake.until((f) => f.callsOf('setAll').length === 1);
  assert.deepEqual(
    fake.calls.filter((c) => ['removeFromGame', 'setAll'].includes(c.method)).map((c) => [c.method, c.args]),
    [
      ['removeFromGame', []],
      ['setAll', [false]],
    ],
  );
});

test('the interface language control starts from the document and sends uiLang', async () => {
  const fake = await page({}, {}, { lang: 'en' });
  assert.equal(await fake.page.textContent('.segmented .seg.active >> nth=1'), 'English');
  await fake.page.click('.seg >> text=Русский');
  await fake.until((f) => f.callsOf('updateSettings').length === 1);
  assert.deepEqual(settingsCalls(fake), [{ uiLang: 'ru' }]);
  assert.deepEqual(
    fake.errors.filter((e) => !/home\.js|404/.test(e)),
    [],
  );
});
