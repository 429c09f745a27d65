// The support page and the first-start sheet against the fake back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

async function support(handlers = {}, opts = {}) {
  const fake = await h.open({ view: view(), handlers, ...opts });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('support'));
  await fake.page.waitForSelector('.faq-item');
  return fake;
}

test('questions: closed at first, actions lead to the tools sections and the game check', async () => {
  const fake = await support({ verifyGame: null });
  const { page: p } = fake;
  assert.equal(await p.locator('.faq-item[open]').count(), 0);
  assert.equal(await p.locator('.faq-item').count(), 12);
  const navs = [];
  await p.exposeFunction('__seen', (id, a) => navs.push([id, a]));
  await p.evaluate(() => {
    const nav = window.__nav;
    window.__nav = (id, a) => {
      window.__seen(id, a);
      return nav(id, a);
    };
  });
  await p.click('.faq-item:nth-child(11) summary');
  await p.click('.faq-item:nth-child(11) .btn');
  await fake.until((f) => f.callsOf('verifyGame').length === 1);
  await p.click('.faq-item:nth-child(8) summary');
  await p.click('.faq-item:nth-child(8) .btn');
  await p.waitForSelector('.nav-item.active[data-page="tools"]');
  await p.evaluate(() => window.__nav('support'));
  await p.waitForSelector('.faq-item');
  assert.equal(await p.locator('.faq-item[open]').count(), 0, 'opened again, every question is closed');
  await p.click('.faq-item:nth-child(10) summary');
  await p.click('.faq-item:nth-child(10) .btn');
  await p.waitForSelector('.nav-item.active[data-page="tools"]');
  assert.deepEqual(fake.callsOf('verifyGame'), [[]]);
});

test('reports: copy twice gives two toasts, a failed copy none; the save button is off while it runs, also on failure', async () => {
  let release,
    fail = false;
  const fake = await support({
    copyDiagnostics: () => {
      if (fail) throw new Error('буфер занят');
      return true;
    },
    supportReport: () =>
      new Promise((r, j) => {
        release = () => (fail ? j(new Error('нет места')) : r(null));
      }),
  });
  const { page: p } = fake;
  // Toasts leave on the page's timer, which a busy machine may end before the next look: they are
  // counted as they come.
  await p.evaluate(() => {
    window.successes = 0;
    new MutationObserver((changes) => {
      for (const c of changes)
        for (const n of c.addedNodes)
          if (n.classList?.contains('toast') && n.classList.contains('success')) window.successes++;
    }).observe(document.body, { subtree: true, childList: true });
  });
  await p.click('.btn >> text=Скопировать отчёт');
  await p.click('.btn >> text=Скопировать отчёт');
  await p.waitForFunction(() => window.successes === 2);
  fail = true;
  await p.click('.btn >> text=Скопировать отчёт');
  await p.waitForSelector('.toast.error >> text=буфер занят');
  assert.equal(await p.evaluate(() => window.successes), 2);
  for (const f of [false, true]) {
    fail = f;
    await p.click('.report-save');
    await fake.until(() => release);
    assert.equal(await p.isDisabled('.report-save'), true);
    release();
    release = null;
    await p.waitForSelector('.report-save:not([disabled])');
  }
});

test('contact and credit go through the back end; the page never navigates', async () => {
  const fake = await support();
  const { page: p } = fake;
  const url = p.url();
  await p.click('.btn.telegram');
  await p.click('.credit a');
  await fake.until((f) => f.callsOf('openExternal').length === 1);
  assert.deepEqual(fake.callsOf('openSupport'), [[]]);
  assert.match(fake.callsOf('openExternal')[0][0], /^https:\/\/github\.com\//);
  assert.equal(p.url(), url);
});

test('texts follow the interface language', async () => {
  const fake = await support({}, { lang: 'en' });
  assert.equal(await fake.page.textContent('.faq-item:nth-child(1) summary'), "Mods don't show in the game");
});

// ---- first start

const first = (over = {}) => view({ ...over, settings: { onboarded: false, ...(over.settings || {}) } });
async function onboarding(v, handlers = {}) {
  const fake = await h.open({ view: v, handlers });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  return fake;
}
const obState = (fake) =>
  fake.page.evaluate(() => ({
    title: document.querySelector('.ob-title')?.textContent ?? null,
    dots: [...document.querySelectorAll('.ob-dot')].map((d) => d.className.replace('ob-dot', '').trim()),
    check: document.querySelector('.ob-check b')?.textContent,
    next: document.querySelector('.ob-next') && [
      document.querySelector('.ob-next').textContent,
      document.querySelector('.ob-next').disabled,
    ],
    skip: !!document.querySelector('.ob-skip'),
  }));

test('not shown: already onboarded, or a library with a found game (which stores the flag)', async () => {
  const fake = await onboarding(view({ settings: { onboarded: true } }));
  const stored = await onboarding(first({ mods: [mod({ id: 'a' }), mod({ id: 'b' }), mod({ id: 'c' })] }));
  await stored.until((f) => f.callsOf('updateSettings').length === 1);
  assert.deepEqual(stored.callsOf('updateSettings'), [[{ onboarded: true }]]);
  for (const f of [fake, stored]) assert.equal(await f.page.locator('.onboarding').count(), 0);
  const shown = await onboarding(first({ mods: [mod()], status: { found: false } }));
  await shown.page.waitForSelector('.ob-title');
});

test('steps follow the views; Escape stores onboarded once', async () => {
  const fake = await onboarding(first({ status: { found: false, gameDir: '' } }), {
    autoFindGameDir: null,
    setLaunchOption: null,
  });
  const { page: p } = fake;
  await p.waitForSelector('.ob-title');
  assert.deepEqual(await obState(fake), {
    title: 'Где Dota 2?',
    dots: ['on', '', ''],
    check: 'Dota 2 пока не найдена',
    next: ['Дальше', true],
    skip: false,
  });
  await p.click('.ob-actions .btn >> text=Найти');
  await fake.setView(
    first({
      status: { found: true, mount: 'language', connected: false, launch: { ok: false, required: '-language dutch' } },
      settings: { gameDir: '/g/dota' },
    }),
  );
  assert.deepEqual(await obState(fake), {
    title: 'Где Dota 2?',
    dots: ['on', '', ''],
    check: 'Dota 2 найдена',
    next: ['Дальше', false],
    skip: false,
  });
  await p.click('.ob-next');
  assert.deepEqual(await obState(fake), {
    title: 'Подключить моды',
    dots: ['past', 'on', ''],
    check: 'Нужен параметр -language dutch',
    next: ['Сделаю потом', false],
    skip: true,
  });
  await p.click('.ob-actions .btn.primary');
  await fake.setView(
    first({
      status: { found: true, mount: 'language', connected: true, launch: { ok: true, required: '-language dutch' } },
    }),
  );
  assert.deepEqual(await obState(fake), {
    title: 'Подключить моды',
    dots: ['past', 'on', ''],
    check: 'Параметр запуска на месте',
    next: ['Дальше', false],
    skip: false,
  });
  await p.click('.ob-back');
  assert.equal((await obState(fake)).title, 'Где Dota 2?');
  await p.keyboard.press('Escape');
  await fake.until((f) => f.callsOf('updateSettings').length === 1);
  await fake.setView(first());
  assert.equal(await p.locator('.overlay:not(.hide) .onboarding').count(), 0);
  assert.deepEqual(fake.callsOf('updateSettings'), [[{ onboarded: true }]]);
  assert.deepEqual([fake.callsOf('autoFindGameDir').length, fake.callsOf('setLaunchOption')], [1, [[]]]);
});

test('gameinfo method is satisfied at once; the last step: statistics switch and the wardrobe button', async () => {
  const fake = await onboarding(first({ status: { found: true, mount: 'gameinfo', connected: false } }));
  const { page: p } = fake;
  await p.waitForSelector('.ob-title');
  await p.click('.ob-next');
  assert.equal((await obState(fake)).check, 'Параметр запуска на месте');
  await p.click('.ob-next');
  assert.equal(await p.getAttribute('.onboarding .switch', 'aria-checked'), 'true', 'on when never stored');
  await p.click('.onboarding .switch');
  await p.click('.ob-start');
  await p.waitForSelector('.nav-item.active[data-page="wardrobe"]');
  await fake.until((f) => f.callsOf('updateSettings').length === 2);
  assert.deepEqual(fake.callsOf('updateSettings'), [[{ usageStats: false }], [{ onboarded: true }]]);
});
