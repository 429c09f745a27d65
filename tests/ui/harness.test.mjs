// The fake back end itself: requests answered and recorded, failures surfaced as the shell surfaces
// them, events delivered, and the program's policy enforced on the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { servePictures, SITE, HERO_CDN } from './fixtures/catalog.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

test('requests are answered from handlers and recorded in order', async () => {
  const fake = await h.open({
    path: '/__test/blank.html',
    handlers: {
      echo: (args) => args,
      boom: () => {
        throw new Error('Мод не найден');
      },
    },
  });
  const out = await fake.page.evaluate(async () => {
    const a = await window.zelv.call('echo', 1, undefined, 'x');
    const b = await window.zelv.call('nothing');
    const c = await window.zelv.call('boom').catch((e) => 'rejected: ' + e.message);
    return [a, b, c];
  });
  assert.deepEqual(out, [[1, null, 'x'], null, 'rejected: Мод не найден']);
  assert.deepEqual(
    fake.calls.map((c) => c.method),
    ['echo', 'nothing', 'boom'],
  );
  assert.deepEqual(fake.callsOf('nothing'), [[]]);
});

test('events reach subscribers until they unsubscribe', async () => {
  const fake = await h.open({ path: '/__test/blank.html' });
  await fake.page.evaluate(() => {
    window.got = [];
    const off = window.zelv.on('toast', (p) => {
      window.got.push(p.text);
      if (p.text === 'b') off();
    });
  });
  for (const text of ['a', 'b', 'c']) await fake.emit('toast', { text, kind: 'info' });
  assert.deepEqual(await fake.page.evaluate(() => window.got), ['a', 'b']);
});

test('the policy refuses inline scripts and other origins', async () => {
  const fake = await h.open({ path: '/__test/blank.html' });
  const r = await fake.page.evaluate(async () => ({
    inline: window.inlineRan === true,
    fetchOut: await fetch('http://127.0.0.2:9/x').then(
      () => 'loaded',
      () => 'refused',
    ),
    fetchSelf: await fetch('/__test/blank.html').then(
      (x) => x.status,
      () => 'refused',
    ),
  }));
  assert.deepEqual(r, { inline: false, fetchOut: 'refused', fetchSelf: 200 });
});

test('pictures of the admitted remote hosts are served locally; other hosts stay refused', async () => {
  const fake = await h.open({ path: '/__test/blank.html', beforeLoad: servePictures });
  const load = (src) =>
    fake.page.evaluate(
      (s) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve('loaded');
          img.onerror = () => resolve('refused');
          img.src = s;
        }),
      src,
    );
  assert.equal(await load(SITE + '/velquin/assets/previews/huds/1-1.jpg'), 'loaded');
  assert.equal(await load(HERO_CDN + '/apps/dota2/images/dota_react/heroes/axe.png'), 'loaded');
  assert.equal(await load('https://example.org/x.png'), 'refused');
});

// The harness hands a page given back to the next test, loaded anew: nothing the test before set may
// reach it.
test('a page handed on shows nothing of the test before it', async () => {
  const first = await h.open({
    viewport: { width: 1024, height: 640 },
    colorScheme: 'light',
    reducedMotion: 'reduce',
    blankPages: ['home'],
    beforeLoad: servePictures,
    handlers: { catalogLoad: () => ({ ok: true, items: [] }) },
  });
  await first.page.waitForSelector('.nav-indicator.ready', { state: 'attached' });
  assert.equal(await first.page.locator('.home-hero').count(), 0, 'the home page is the blank one');
  await first.page.route('**/pages/settings.js', (route) => route.abort());
  await first.page.evaluate(() => (window.leftOver = true));
  await first.page.hover('.nav-item[data-page="mods"]');
  await first.page.keyboard.down('Shift');
  const page = first.page;
  await first.close();
  const firstCalls = first.calls.length;

  const next = await h.open({ handlers: { catalogLoad: null } });
  assert.equal(next.page, page, 'the page is handed on, so what follows checks its reset');
  await next.page.waitForSelector('.home-hero');
  const state = await next.page.evaluate(
    async (src) => ({
      leftOver: window.leftOver ?? null,
      size: [innerWidth, innerHeight],
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      reduced: matchMedia('(prefers-reduced-motion: reduce)').matches,
      // The headless shell may count the page's outer boxes (up to #app) as under a pointer resting
      // outside the window; nothing inside them may be.
      hovered: document.querySelectorAll('#app :hover').length,
      // The remote pictures were served by a route of the test before: here the host is out of reach.
      picture: await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve('loaded');
        img.onerror = () => resolve('refused');
        img.src = src;
      }),
    }),
    SITE + '/velquin/assets/previews/huds/1-1.jpg',
  );
  assert.deepEqual(state, {
    leftOver: null,
    size: [1280, 800],
    dark: true,
    reduced: false,
    hovered: 0,
    picture: 'refused',
  });
  await next.page.evaluate(() => window.__nav('settings'));
  await next.page.waitForSelector('.set-row');
  // No key is held: a typed capital stays the letter typed.
  await next.page.evaluate(() => {
    const input = document.createElement('input');
    input.id = 'typed';
    document.body.append(input);
    input.focus();
  });
  await next.page.keyboard.type('a');
  assert.equal(await next.page.inputValue('#typed'), 'a');
  assert.equal(first.calls.length, firstCalls, 'the first back end hears nothing more');
  assert.ok(next.calls.some((c) => c.method === 'catalogLoad'));
  // The one failed load is the refused picture above.
  assert.deepEqual(
    next.errors.filter((e) => !e.includes('ERR_NAME_NOT_RESOLVED')),
    [],
  );
});

test('a page changed beyond what a new load undoes, or given back by a failed test, is not handed on', async () => {
  const bound = await h.open({ path: '/__test/blank.html' });
  await bound.page.exposeFunction('__mine', () => 1);
  await bound.close();
  const after = await h.open({ path: '/__test/blank.html' });
  assert.notEqual(after.page, bound.page);
  assert.equal(await after.page.evaluate(() => typeof window.__mine), 'undefined');
  // What the harness does when a test failed.
  await h.closePages(false);
  const next = await h.open({ path: '/__test/blank.html' });
  assert.notEqual(next.page, after.page);
});
