// The home page against the fake back end: the mod updates card and "Обновить все" one mod at a time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view } from './support/views.mjs';
import { openHome, gate, cardText, on, off } from './support/home.mjs';
import { catalogAnswer, servePictures } from './fixtures/catalog.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const home = (over, opts) => openHome(h, over, opts);

test('mod updates card: the count, the first three names, or up to date', async () => {
  const fake = await home({}, { handlers: { catalogLoad: { ok: true, items: [], recent: [] } } });
  await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
  const cases = [
    [
      [off('A'), on('B')],
      ['Обновления модов', 'Все моды из каталога свежие.', ['pill ok:Актуально']],
    ],
    [
      [off('A', { updatable: true }), on('B')],
      ['Обновления модов', '1 мод можно обновить: A', ['btn primary:Обновить все']],
    ],
    [
      ['A', 'B', 'C'].map((n) => off(n, { updatable: true })),
      ['Обновления модов', '3 мода можно обновить: A, B, C', ['btn primary:Обновить все']],
    ],
    [
      ['A', 'x', 'B', 'C', 'D'].map((n) => off(n, { updatable: n !== 'x' })),
      ['Обновления модов', '4 мода можно обновить: A, B, C…', ['btn primary:Обновить все']],
    ],
  ];
  for (const [mods, want] of cases) {
    await fake.setView(view({ mods }));
    assert.deepEqual(await cardText(fake, '.home-updates'), want, mods.map((m) => m.id).join());
  }
});

test('mod updates card without the catalog: never "up to date" while it loads or cannot be reached', async () => {
  const words = {
    ru: [
      'Обновления модов',
      'Каталог сейчас недоступен.',
      'pill warn:Нет связи с каталогом',
      'Загружаю каталог…',
      'Все моды из каталога свежие.',
      'pill ok:Актуально',
    ],
    en: [
      'Mod updates',
      'The catalog is unavailable right now.',
      "pill warn:Can't connect to the catalog",
      'Loading the catalog…',
      'All catalog mods are up to date.',
      'pill ok:Up to date',
    ],
  };
  const offline = catalogAnswer({ offline: true });
  const unreachable = [
    { ok: false, error: 'нет зеркал' },
    offline,
    () => {
      throw new Error('Нет сети');
    },
  ];
  for (const lang of ['ru', 'en']) {
    const [head, down, downPill, loading, fresh, freshPill] = words[lang];
    // Every visit of the page asks for the catalog again; the support page stands in for leaving it.
    let answer = null;
    const fake = await home(
      { mods: [on('A'), off('B')] },
      {
        lang,
        blankPages: ['support'],
        beforeLoad: servePictures,
        handlers: { catalogLoad: (args, f) => (typeof answer === 'function' ? answer(args, f) : answer) },
      },
    );
    const visit = async (a) => {
      answer = a;
      await fake.page.evaluate(() => window.__nav('support'));
      await fake.page.evaluate(() => window.__nav('home'));
      await fake.page.waitForSelector('.home-updates h3');
    };
    for (const a of unreachable) {
      await visit(a);
      await fake.page.waitForFunction(() => !document.querySelector('.home-loading'));
      assert.deepEqual(await cardText(fake, '.home-updates'), [head, down, [downPill]], `${lang} ${JSON.stringify(a)}`);
    }
    if (lang === 'ru') {
      // Updates the back end knows of are still offered.
      await fake.setView(view({ mods: [on('A', { updatable: true })] }));
      assert.deepEqual(await cardText(fake, '.home-updates'), [
        head,
        '1 мод можно обновить: A',
        ['btn primary:Обновить все'],
      ]);
      await fake.setView(view({ mods: [on('A'), off('B')] }));
    }
    await fake.screenshot(`home-updates-offline-${lang}`);
    // While the answer is awaited the card says so, then what it found.
    const load = gate();
    await visit(load.handler);
    await fake.until(() => load.waiting === 1);
    assert.deepEqual(await cardText(fake, '.home-updates'), [head, loading, []], lang);
    load.open({ ok: true, items: [], recent: [] });
    await fake.page.waitForFunction(
      (w) => document.querySelector('.home-updates .home-card-line').textContent === w,
      fresh,
    );
    assert.deepEqual(await cardText(fake, '.home-updates'), [head, fresh, [freshPill]], lang);
    assert.deepEqual(fake.errors, []);
    await fake.close();
  }
});

test('"Обновить все" updates one mod after another and stops once the page is left', async () => {
  const update = gate();
  const mods = ['A', 'B', 'C'].map((n) => off(n, { updatable: true }));
  const fake = await home({ mods }, { handlers: { updateMod: update.handler } });
  const { page: p } = fake;
  const button = () =>
    p.evaluate(() => {
      const b = document.querySelector('.home-updates .btn');
      return [b.textContent, b.disabled];
    });

  await p.click('.home-updates .btn');
  await fake.until(() => update.waiting === 1);
  assert.deepEqual(await button(), ['Обновляю…', true]);
  // A new view redraws the card but keeps the run's state; a second press does nothing.
  await fake.setView(view({ mods }));
  assert.deepEqual(await button(), ['Обновляю…', true]);
  await p.evaluate(() => document.querySelector('.home-updates .btn').click());
  assert.deepEqual(fake.callsOf('updateMod'), [['A']], 'one at a time');
  update.open({ ok: true });
  await fake.until(() => update.waiting === 1 && fake.callsOf('updateMod').length === 2);
  update.open({ ok: true });
  await fake.until(() => fake.callsOf('updateMod').length === 3);
  update.open({ ok: true });
  await p.waitForFunction(() => document.querySelector('.home-updates .btn')?.textContent === 'Обновить все');
  assert.deepEqual(fake.callsOf('updateMod'), [['A'], ['B'], ['C']]);
  assert.deepEqual(await button(), ['Обновить все', false]);

  // Again, and the page is left while B updates: C is never asked for.
  await p.click('.home-updates .btn');
  await fake.until(() => update.waiting === 1);
  update.open({ ok: true });
  await fake.until(() => update.waiting === 1 && fake.callsOf('updateMod').length === 5);
  await p.evaluate(() => window.__nav('support'));
  await p.waitForSelector('.support-hero');
  update.open(null);
  await fake.settled();
  assert.deepEqual(fake.callsOf('updateMod').slice(3), [['A'], ['B']]);
  assert.deepEqual(fake.errors, []);
});

test('"Обновить все" goes on past failed updates and is usable again, the errors told', async () => {
  const mods = ['A', 'B', 'C'].map((n) => off(n, { updatable: true }));
  // A: the request fails; B: the back end refuses at once; C: its task ends failed and says why.
  const updateMod = async ([id], fake) => {
    if (id === 'A') throw new Error('Внутренняя ошибка программы');
    if (id === 'B') return { ok: false };
    await fake.emit('tasks', [{ id: 't1', key: 'huds/c.zip', title: 'Скачиваю «C»', progress: 0.2, detail: null }]);
    await fake.emit('tasks', []);
    await fake.emit('toast', { text: 'C: Сеть недоступна', kind: 'error' });
    return { ok: false, error: 'Сеть недоступна' };
  };
  const fake = await home({ mods }, { handlers: { updateMod } });
  await fake.page.click('.home-updates .btn');
  await fake.until(() => fake.callsOf('updateMod').length === 3);
  await fake.delivered();
  await fake.page.waitForFunction(() => {
    const b = document.querySelector('.home-updates .btn');
    return b.textContent === 'Обновить все' && !b.disabled;
  });
  assert.deepEqual(fake.callsOf('updateMod'), [['A'], ['B'], ['C']]);
  assert.deepEqual(await fake.page.$$eval('.toast.error', (ts) => ts.map((t) => t.textContent)), [
    'Внутренняя ошибка программы',
    'C: Сеть недоступна',
  ]);
  await fake.page.click('.home-updates .btn');
  await fake.until(() => fake.callsOf('updateMod').length === 6);
  assert.deepEqual(fake.errors, []);
});
