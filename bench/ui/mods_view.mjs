#!/usr/bin/env node
// Page timing of the mods page in headless Chromium against the fake back end (run by hand, needs
// tests/ui's npm packages): a first view of 2,000 mods, then views that change one mod, each timed
// in the page with performance.now() from the "view" event to the end of the redraw (and to the end
// of the layout that follows).  node bench/ui/mods_view.mjs [mods] [rounds]
import { harness } from '../../tests/ui/support/fake.mjs';
import { view } from '../../tests/ui/support/views.mjs';

const count = Number(process.argv[2] || 2000);
const rounds = Number(process.argv[3] || 20);
const h = await harness();
try {
  const fake = await h.open({ view: view({ mods: [] }), viewport: { width: 1400, height: 900 } });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('mods'));
  await fake.page.waitForSelector('.list', { state: 'attached' });
  const base = view({ mods: [] });
  const r = await fake.page.evaluate(({ count, rounds, base }) => {
    const cats = [['heroes', 'Герои'], ['huds', 'Интерфейс'], ['music', 'Музыка'], ['terrains', 'Ландшафты']];
    const mods = Array.from({ length: count }, (_, i) => ({
      id: 'mod' + i, name: 'Мод номер ' + i, image: null, category: cats[i % 4][0], categoryLabel: cats[i % 4][1],
      single: false, enabled: i % 3 === 0, index: i, size: 1048576 + i * 4096, fileCount: 10 + (i % 50),
      heroes: i % 4 === 0 ? [{ id: i % 120, name: 'Герой ' + (i % 120) }] : [], source: { type: 'file' }, catalogKey: null,
      hasMaps: false, slots: [], overflow: false, merged: false,
      losesTo: i % 10 === 1 ? [{ id: 'mod0', name: 'Мод номер 0', count: 3 }] : [], beats: [], updatable: false,
      addedAt: 0, health: null,
    }));
    const make = (list) => ({ ...base, mods: list, totals: { ...base.totals, mods: list.length, enabled: list.filter((m) => m.enabled).length } });
    const time = (v) => {
      const t0 = performance.now();
      window.__zelvEmit('view', v);
      const t1 = performance.now();
      void document.body.offsetHeight;
      return [t1 - t0, performance.now() - t0];
    };
    const first = time(make(mods));
    const next = [];
    let list = mods;
    for (let k = 0; k < rounds; k++) {
      const i = (k * 97) % count;
      list = list.map((m, j) => (j === i ? { ...m, enabled: !m.enabled } : m));
      next.push(time(make(list)));
    }
    next.sort((a, b) => a[0] - b[0]);
    const median = next[Math.floor(next.length / 2)];
    return { rows: document.querySelectorAll('.mod-row').length, first, median, worst: next.at(-1) };
  }, { count, rounds, base });
  const f = (x) => x.toFixed(1) + ' ms';
  console.log(`${r.rows} rows`);
  console.log(`first view:        script ${f(r.first[0])}, with layout ${f(r.first[1])}`);
  console.log(`one mod changed:   median script ${f(r.median[0])}, with layout ${f(r.median[1])}; worst script ${f(r.worst[0])}`);
} finally {
  await h.close();
}
