// The home page against the fake back end: the status panel, the figures, the launch button and the
// favourites and help cards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view } from './support/views.mjs';
import { openHome, gate, stubWardrobe, wardrobeActions, cardText, on, off } from './support/home.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const home = (over, opts) => openHome(h, over, opts);

test('status panel: the first rule that holds, the launch button and the version line', async () => {
  const fake = await home({ mods: [on('a')] });
  const cases = [
    [{}, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
    [
      { found: false, running: true, error: 'x' },
      [on('a')],
      'bad',
      'Dota 2 не найдена',
      'Укажи папку игры в настройках — программа подскажет, где она обычно лежит.',
      true,
      'Dota запущена',
    ],
    [
      { running: true, pending: true, error: 'x' },
      [on('a')],
      'ok',
      'Dota запущена',
      'Изменения применятся после выхода из игры.',
      true,
      'Dota запущена',
    ],
    [{ running: true }, [off('a')], 'ok', 'Dota запущена', 'Удачной игры!', true, 'Dota запущена'],
    [
      { error: '<b>Файлы</b> заняты', mount: 'language', connected: false },
      [off('a')],
      'bad',
      'Нужна помощь',
      '<b>Файлы</b> заняты',
      false,
      'Запустить Dota',
    ],
    [
      { mount: 'language', connected: false, launch: { required: '-language dutch' } },
      [off('a')],
      'warn',
      'Последний шаг',
      'Нужен параметр запуска Steam -language dutch — открой «Мои моды», там кнопка «Прописать сам».',
      false,
      'Запустить Dota',
    ],
    [
      { mount: 'language', connected: false, launch: null },
      [on('a')],
      'warn',
      'Последний шаг',
      'Нужен параметр запуска Steam  — открой «Мои моды», там кнопка «Прописать сам».',
      false,
      'Запустить Dota',
    ],
    [
      { mount: 'language', connected: true },
      [off('a')],
      'idle',
      'Чистая Dota',
      'Все моды выключены. Надень что-нибудь в гардеробе.',
      false,
      'Запустить Dota',
    ],
    [{}, [], 'idle', 'Чистая Dota', 'Все моды выключены. Надень что-нибудь в гардеробе.', false, 'Запустить Dota'],
    // A running sync and enabled mods that are not connected are the sidebar's to tell.
    [{ syncing: true }, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
    [{ connected: false }, [on('a')], 'ok', 'Моды подключены', 'Всё готово — можно играть.', false, 'Запустить Dota'],
  ];
  const panel = () =>
    fake.page.evaluate(() => {
      const p = document.querySelector('.home-hero');
      const l = p.querySelector('.launch.home-launch');
      return [
        p.dataset.tone,
        p.querySelector('.home-title').textContent,
        p.querySelector('.home-text').textContent,
        l.disabled,
        l.textContent,
        p.querySelector('.home-eyebrow').textContent,
        p.querySelectorAll('.home-text *').length,
      ];
    });
  for (const [status, mods, tone, title, text, disabled, label] of cases) {
    await fake.setView(view({ status, mods }));
    assert.deepEqual(
      await panel(),
      [tone, title, text, disabled, label, 'Zelvora 2.2.2', 0],
      JSON.stringify([status, mods.length]),
    );
  }
  // An unchanged title and text are not written again.
  await fake.page.evaluate(() => {
    window.__writes = 0;
    new MutationObserver((m) => {
      window.__writes += m.length;
    }).observe(document.querySelector('.home-hero-main'), { childList: true, subtree: true, characterData: true });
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
    [
      { mods: [on('a'), on('b'), off('c')], totals: { size: 5 * 1024 * 1024, conflicts: 2 } },
      ['2/3', 'Основной', '5.0 МБ', '2'],
    ],
    [{ mods: [], activeProfile: 'gone' }, ['0/0', '—', '0 Б', '0']],
    [
      { mods: [on('a')], totals: { conflicts: undefined, size: 3 * 1024 * 1024 * 1024 } },
      ['1/1', 'Основной', '3.00 ГБ', '0'],
    ],
    [
      { mods: [off('a')], profiles: [{ id: 'p', name: '<i>Турнир</i>', builtin: false }], activeProfile: 'p' },
      ['0/1', '<i>Турнир</i>', '0 Б', '0'],
    ],
  ];
  for (const [over, want] of cases) {
    await fake.setView(view(over));
    const got = await fake.page.evaluate(() =>
      [...document.querySelectorAll('.home-figure')].map((f) => [
        f.querySelector('.home-figure-value').textContent,
        f.querySelector('.home-figure-label').textContent,
        f.querySelectorAll('svg').length,
      ]),
    );
    assert.deepEqual(
      got,
      [
        [want[0], 'модов включено', 1],
        [want[1], 'профиль', 1],
        [want[2], 'в библиотеке', 1],
        [want[3], 'конфликтов', 1],
      ],
      JSON.stringify(over),
    );
  }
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
    await fake.close();
  }
});

test('help card: the report button waits for its answer; "Поддержка" opens the support page', async () => {
  const report = gate();
  const fake = await home({}, { handlers: { supportReport: report.handler } });
  const { page: p } = fake;
  assert.deepEqual(await cardText(fake, '.home-help'), [
    'Что-то не так?',
    'Собери отчёт одной кнопкой и пришли его в Telegram — без личных данных и файлов модов.',
    ['btn:Отчёт для поддержки', 'btn ghost:Поддержка'],
  ]);
  await p.click('.home-help .btn >> nth=0');
  await fake.until(() => report.waiting === 1);
  assert.equal(await p.locator('.home-help .btn >> nth=0').isDisabled(), true);
  report.open('/home/u/Downloads/report.zip');
  await p.waitForFunction(() => !document.querySelector('.home-help .btn').disabled);
  await p.click('.home-help .btn.ghost');
  await p.waitForSelector('.nav-item.active[data-page="support"]');
  assert.deepEqual(fake.callsOf('supportReport'), [[]]);
});
