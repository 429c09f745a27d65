// The home page against the fake back end: a screenshot of each look in both languages, nothing running
// wider than the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { openHome, NEWS, on, off } from './support/home.mjs';
import { CATEGORIES, SITE, catalogAnswer, servePictures } from './fixtures/catalog.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());
const home = (over, opts) => openHome(h, over, opts);

test('screenshots of every look and both languages', async () => {
  const mods = [
    on('Arcana Pudge', { updatable: true }),
    on('Новый интерфейс'),
    off('Шейдер', { updatable: true }),
    off('Ward', { updatable: true }),
    off('Music', { updatable: true }),
  ];
  const news = NEWS.map((n, i) => (i === 0 ? { ...n, image: SITE + '/news/patch.jpg' } : n));
  const handlers = { catalogLoad: catalogAnswer(), newsLoad: { ok: true, items: news } };
  for (const [ui, scheme] of [
    ['kestrow', 'dark'],
    ['glass', 'light'],
    ['glass', 'dark'],
    ['classic', 'light'],
  ]) {
    for (const lang of ['ru', 'en']) {
      const fake = await home(
        {
          mods,
          settings: { ui, favorites: ['a', 'b'] },
          totals: { size: 734 * 1024 * 1024, conflicts: 1 },
          categories: CATEGORIES,
        },
        { lang, handlers, colorScheme: scheme, reducedMotion: 'reduce', beforeLoad: servePictures },
      );
      await fake.page.waitForSelector('.home-news-item');
      await fake.page.waitForSelector('.nav-indicator.ready', { state: 'attached' });
      // Nothing on the page runs wider than the content area.
      const overflow = await fake.page.evaluate(() => {
        const c = document.getElementById('content');
        return c.scrollWidth - c.clientWidth;
      });
      assert.equal(overflow, 0, `${ui} ${scheme} ${lang}`);
      await fake.screenshot(`home-${ui}-${scheme}-${lang}`);
      await fake.page.evaluate(() => document.getElementById('content').scrollTo(0, 10000));
      await fake.screenshot(`home-${ui}-${scheme}-${lang}-end`);
      assert.deepEqual(
        fake.errors.filter((e) => !/Content Security Policy|ERR_/.test(e)),
        [],
      );
      await fake.close();
    }
  }
});
