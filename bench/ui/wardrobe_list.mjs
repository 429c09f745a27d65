#!/usr/bin/env node
// Page timing of the wardrobe's list in headless Chromium against the fake back end (run by hand, needs
// tests/ui's npm packages): a catalog of many items listed whole, timed in the page with
// performance.now(): a change of sort order (filter, sort and the first cards), one progress tick of a
// running download, and a task list that comes and goes.  node bench/ui/wardrobe_list.mjs [items] [rounds]
import { harness } from '../../tests/ui/support/fake.mjs';
import { ITEMS, catalogAnswer, catalogHandlers, wardrobeView } from '../../tests/ui/fixtures/catalog.mjs';

const count = Number(process.argv[2] || 3000);
const rounds = Number(process.argv[3] || 20);
const items = Array.from({ length: count }, (_, i) => {
  const base = ITEMS[i % ITEMS.length];
  return { ...base, id: base.id + '#' + i, name: base.name + ' ' + i,
    variants: base.variants.map((v) => ({ ...v, key: v.key + '#' + i, preview: null })) };
});
const h = await harness();
try {
  const fake = await h.open({ view: wardrobeView(), handlers: { ...catalogHandlers(), catalogLoad: () => catalogAnswer({ items }) },
    viewport: { width: 1400, height: 900 } });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('wardrobe', 'all'));
  await fake.page.waitForFunction(() => document.querySelectorAll('.grid .ccard').length === 48);
  const key = items[0].variants[0].key;
  const r = await fake.page.evaluate(({ rounds, key }) => {
    const timed = (fn) => {
      const t0 = performance.now();
      fn();
      const t1 = performance.now();
      void document.body.offsetHeight;
      return [t1 - t0, performance.now() - t0];
    };
    const median = (list) => list.sort((a, b) => a[0] - b[0])[Math.floor(list.length / 2)];
    const sorts = [];
    for (let k = 0; k < rounds; k++) {
      document.querySelector('.cat-tools .icon-btn').click();
      const item = document.querySelectorAll('.popover .menu-item')[k % 3];
      sorts.push(timed(() => item.click()));
    }
    const ticks = [];
    window.__zelvEmit('tasks', [{ id: 't1', key, title: 'x', progress: 0, detail: null }]);
    for (let k = 1; k <= rounds; k++) {
      ticks.push(timed(() => window.__zelvEmit('tasks', [{ id: 't1', key, title: 'x', progress: k / rounds, detail: null }])));
    }
    const flips = [];
    for (let k = 0; k < rounds; k++) {
      flips.push(timed(() => window.__zelvEmit('tasks', k % 2 ? [] : [{ id: 't' + k, key, title: 'x', progress: null, detail: null }])));
    }
    return { cards: document.querySelectorAll('.grid .ccard').length, sort: median(sorts), tick: median(ticks), flip: median(flips) };
  }, { rounds, key });
  const f = (x) => x.toFixed(2) + ' ms';
  console.log(`${count} items, ${r.cards} cards shown`);
  for (const [name, v] of [['change of sort', r.sort], ['progress tick', r.tick], ['task starts/ends', r.flip]]) {
    console.log(`${name.padEnd(18)} median script ${f(v[0])}, with layout ${f(v[1])}`);
  }
} finally {
  await h.close();
}
