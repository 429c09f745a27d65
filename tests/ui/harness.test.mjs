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
