// The five looks with both schemes: design tokens on the root, the wallpaper layer, the float layout,
// and a screenshot of each (build folder, ui-shots) to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { harness, repoDir } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

const mods = [
  mod({ id: 'a', name: 'Arcana Pudge', enabled: true }),
  mod({ id: 'b', name: 'Новый интерфейс', category: 'huds', updatable: true }),
];

async function look(settings, colorScheme, extra = {}) {
  const fake = await h.open({
    colorScheme,
    reducedMotion: 'reduce',
    view: view({ mods, settings, totals: { conflicts: 2 } }),
    ...extra,
  });
  await fake.page.waitForSelector('.nav-indicator.ready', { state: 'attached' });
  return fake;
}

const tokens = (fake, names) =>
  fake.page.evaluate((n) => {
    const cs = getComputedStyle(document.documentElement);
    return Object.fromEntries(n.map((k) => [k, cs.getPropertyValue(k).trim()]));
  }, names);

test('tokens of each look and scheme', async () => {
  const cases = [
    [
      { ui: 'kestrow' },
      'dark',
      {
        '--bg': '#100c0b',
        '--accent': '#ffb347',
        '--on-accent': '#100c0b',
        '--r-card': '10px',
        '--chrome-filter': 'none',
      },
    ],
    [{ ui: 'kestrow' }, 'light', { '--bg': '#100c0b', '--text': '#f5eeea', '--accent': '#ffb347' }],
    [{ ui: 'kestrow', accent: 'teal' }, 'light', { '--accent': '#0fa5b8', '--on-accent': '#100c0b' }],
    [{ ui: 'kestrow', accent: 'purple' }, 'dark', { '--accent': '#9b72ff' }],
    [
      { ui: 'glass' },
      'light',
      { '--bg': '#e9ebf2', '--accent': '#0a7aff', '--r-card': '20px', '--title-shadow': 'none' },
    ],
    [{ ui: 'glass' }, 'dark', { '--bg': '#0b0b10', '--accent': '#0a84ff', '--text': '#f4f5f8' }],
    [{ ui: 'glass', accent: 'purple' }, 'light', { '--accent': '#8a5cf6' }],
    [{ ui: 'glass', accent: 'red' }, 'dark', { '--accent': '#f2453d' }],
    [
      { ui: 'classic' },
      'light',
      { '--bg': '#f2f2f5', '--surface': '#ffffff', '--r-card': '14px', '--r-panel': '0px', '--overlay-filter': 'none' },
    ],
    [{ ui: 'classic' }, 'dark', { '--bg': '#1c1c1f', '--surface': '#2a2a2e', '--chrome': '#232327' }],
    [
      { ui: 'dota', accent: 'pink' },
      'light',
      { '--bg': '#08080b', '--accent': '#d2402b', '--orange': '#f08c00', '--title-transform': 'uppercase' },
    ],
    [{ ui: 'dota' }, 'dark', { '--bg': '#08080b', '--accent': '#d2402b', '--orange': '#ff9f0a' }],
    [{ ui: 'float' }, 'dark', { '--bg': '#0b0b10', '--r-card': '22px', '--r-media': '16px' }],
  ];
  for (const [settings, scheme, want] of cases) {
    const fake = await look(settings, scheme);
    assert.deepEqual(await tokens(fake, Object.keys(want)), want, JSON.stringify([settings, scheme]));
    await fake.close();
  }
});

test('switching looks changes every token at once and places the capsule again', async () => {
  const fake = await look({ ui: 'kestrow' }, 'dark');
  const names = ['--bg', '--surface', '--accent', '--r-ctl', '--shadow'];
  const kestrow = await tokens(fake, names);
  await fake.setView(view({ mods, settings: { ui: 'glass' } }));
  const glass = await tokens(fake, names);
  for (const n of names) assert.notEqual(glass[n], kestrow[n], n);
  await fake.setView(view({ mods, settings: { ui: 'float' } }));
  assert.equal(await fake.page.evaluate(() => getComputedStyle(document.getElementById('nav')).flexDirection), 'row');
  await fake.page.waitForFunction(() => {
    const c = document.getElementById('navIndicator');
    const b = document.querySelector('.nav-item.active');
    return c.style.transform === `translateX(${b.offsetLeft}px)` && c.style.width === b.offsetWidth + 'px';
  });
});

test('wallpaper layer per look', async () => {
  const cases = [
    [{ ui: 'glass', wallpaper: 'nebula' }, 'wall-nebula.jpg'],
    [{ ui: 'float', wallpaper: 'midnight' }, 'wall-midnight.jpg'],
    [{ ui: 'glass', wallpaper: 'sunset' }, 'wall-sunset.jpg'],
    [{ ui: 'dota', wallpaper: 'aurora' }, 'wall-ember.jpg'],
    [{ ui: 'glass', wallpaper: 'ember' }, null],
    [{ ui: 'classic', wallpaper: 'aurora' }, null],
    [{ ui: 'kestrow', wallpaper: 'aurora' }, null],
  ];
  const fake = await look({}, 'dark');
  for (const [settings, file] of cases) {
    await fake.setView(view({ mods, settings }));
    const bg = await fake.page.evaluate(() => getComputedStyle(document.querySelector('.wallpaper')).backgroundImage);
    if (file) assert.match(bg, new RegExp(file.replace('.', '\\.')), JSON.stringify(settings));
    else assert.doesNotMatch(bg, /wall-/, JSON.stringify(settings));
  }
});

test('float hides the status card, then the labels, as the window narrows', async () => {
  const cases = [
    [1500, [true, true]],
    [1300, [false, true]],
    [1100, [false, false]],
  ];
  for (const [width, want] of cases) {
    const fake = await look({ ui: 'float' }, 'dark', { viewport: { width, height: 760 } });
    const got = await fake.page.evaluate(() => [
      document.querySelector('.status-card').offsetParent !== null,
      document.querySelector('.nav-label').offsetParent !== null,
    ]);
    assert.deepEqual(got, want, String(width));
    await fake.close();
  }
});

test('the page loads nothing from outside the program', async () => {
  const fake = await look({ ui: 'glass', wallpaper: 'aurora' }, 'dark');
  const foreign = await fake.page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => e.name)
      .filter((u) => u && !u.startsWith(location.origin) && !u.startsWith('data:')),
  );
  assert.deepEqual(foreign, []);
  const fonts = await fake.page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);
  });
  assert.ok(fonts.includes('InterV'), "the text face comes from the page's own assets");
});

test('screenshots of every look in both schemes and languages', async () => {
  for (const ui of ['kestrow', 'glass', 'classic', 'dota', 'float']) {
    for (const scheme of ['light', 'dark']) {
      const lang = scheme === 'light' ? 'en' : 'ru';
      const fake = await look({ ui, wallpaper: 'aurora', accent: 'blue' }, scheme, { lang });
      await fake.emit('tasks', [{ id: 1, title: 'Добавляю pudge.zip', progress: 0.42, detail: '12 МБ из 30 МБ' }]);
      await fake.emit('toast', { text: 'Добавлен «Arcana Pudge»', kind: 'success' });
      await fake.page.evaluate(() => document.fonts.ready);
      await fake.screenshot(`look-${ui}-${scheme}-${lang}`);
      await fake.close();
    }
  }
});

test('float: the page area scrolls by wheel and keys, so the look picker is in reach, at both sizes', async () => {
  for (const viewport of [
    { width: 1024, height: 640 },
    { width: 1220, height: 800 },
  ]) {
    const fake = await look({ ui: 'float' }, 'dark', { viewport, handlers: { languages: [] } });
    const p = fake.page;
    await p.evaluate(() => window.__nav('settings'));
    await p.waitForSelector('.ui-picker');
    const content = await p.$('#content');
    const top = () => content.evaluate((c) => c.scrollTop);
    const box = await content.boundingBox();
    await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await p.mouse.wheel(0, 600);
    await p.waitForFunction(() => document.getElementById('content').scrollTop > 0);
    await p.click('.set-title');
    await p.keyboard.press('End');
    await p.waitForFunction(() => {
      const c = document.getElementById('content');
      return c.scrollTop + c.clientHeight >= c.scrollHeight - 1;
    });
    assert.ok((await top()) > 600, JSON.stringify(viewport));
    // The whole picker lies inside the window once scrolled to.
    await p.locator('.ui-picker').scrollIntoViewIfNeeded();
    const picker = await p.locator('.ui-picker').boundingBox();
    assert.ok(picker.y >= 0 && picker.y + picker.height <= viewport.height, JSON.stringify([viewport, picker]));
    await fake.close();
  }
});

test('float: Russian tab labels stay whole above 1180 px', async () => {
  for (const width of [1181, 1220, 1381, 1600]) {
    const fake = await look({ ui: 'float' }, 'dark', { viewport: { width, height: 800 } });
    const cut = await fake.page.evaluate(() =>
      [...document.querySelectorAll('.nav-label')]
        .filter((l) => l.offsetParent === null || l.scrollWidth > l.clientWidth)
        .map((l) => l.textContent),
    );
    assert.deepEqual(cut, [], String(width));
    // Nothing of the capsule leaves it.
    const over = await fake.page.evaluate(() => {
      const s = document.querySelector('.sidebar').getBoundingClientRect();
      return [...document.querySelectorAll('.sidebar .nav, .sidebar .launch, .sidebar .brand')].some(
        (e) => e.getBoundingClientRect().right > s.right,
      );
    });
    assert.equal(over, false, String(width));
    // Where the launch button keeps only its icon, the icon shows whether it can launch or not.
    for (const found of width <= 1280 ? [true, false] : []) {
      await fake.setView(view({ mods, settings: { ui: 'float' }, status: { found } }));
      const launch = await fake.page.evaluate(() => {
        const b = document.querySelector('.launch');
        return [b.querySelector('.icon').offsetWidth > 0, b.getAttribute('aria-label')];
      });
      assert.deepEqual(launch, [true, 'Запустить Dota'], String([width, found]));
    }
    await fake.close();
  }
});

// Every step of the layout the style sheets take by the window's width.
const STEPS = [
  ...new Set(
    [...fs.readFileSync(path.join(repoDir, 'ui/styles.css'), 'utf8').matchAll(/@media \(max-width: (\d+)px\)/g)].map(
      (m) => Number(m[1]),
    ),
  ),
].sort((a, b) => b - a);

test('float: the capsule stays on its tab while the window is resized across every step of the layout', async () => {
  // Down across each step (just above it, then on it) and back up, in both languages, with and
  // without reduced motion (which gives every change a moment's transition). Measured once the
  // navigation is at rest, as drawn: boxes, not the offsets the frame reads.
  const widths = [1600, ...STEPS.flatMap((w) => [w + 1, w]), 960, ...STEPS.map((w) => w + 1).reverse(), 1600];
  for (const [lang, reducedMotion] of [
    ['ru', 'reduce'],
    ['en', 'no-preference'],
  ]) {
    const fake = await h.open({
      lang,
      reducedMotion,
      view: view({ mods, settings: { ui: 'float' }, totals: { conflicts: 2 } }),
      viewport: { width: 1600, height: 800 },
    });
    const p = fake.page;
    await p.waitForSelector('.nav-indicator.ready', { state: 'attached' });
    for (const page of ['mods', 'tools', 'support']) {
      await p.evaluate((id) => window.__nav(id), page);
      for (const width of widths) {
        await p.setViewportSize({ width, height: 800 });
        const off = await p.evaluate(async () => {
          const frame = () => new Promise((r) => requestAnimationFrame(r));
          const nav = document.getElementById('nav');
          for (let moving = true; moving;) {
            await frame();
            await frame();
            const running = nav.getAnimations({ subtree: true }).filter((a) => a.playState === 'running');
            moving = running.length > 0;
            await Promise.all(running.map((a) => a.finished.catch(() => {})));
          }
          const c = document.getElementById('navIndicator').getBoundingClientRect();
          const b = document.querySelector('.nav-item.active').getBoundingClientRect();
          return [c.left - b.left, c.right - b.right, c.top - b.top, c.bottom - b.bottom];
        });
        // Whole pixels: the capsule takes the tab's offset, which the engine rounds.
        assert.ok(
          off.every((d) => Math.abs(d) < 1),
          `${lang} ${reducedMotion}, ${page} at ${width}px: the capsule is off its tab by ${off.map((d) => d.toFixed(1))}`,
        );
      }
    }
    await fake.close();
  }
});

test("float: the capsule's launch button narrows to its icon, the home page's keeps its label", async () => {
  for (const width of [940, 1280, 1600]) {
    const fake = await look({ ui: 'float' }, 'light', { viewport: { width, height: 700 } });
    await fake.page.waitForSelector('.home-launch .launch-label');
    const labels = await fake.page.evaluate(() =>
      ['.sidebar .launch', '.home-launch'].map((sel) => document.querySelector(sel + ' .launch-label').offsetWidth > 0),
    );
    assert.deepEqual(labels, [width > 1280, true], String(width));
    await fake.close();
  }
});

test("a page's own style sheet does not reach the other pages", async () => {
  const fake = await look({ ui: 'glass' }, 'dark', {
    view: view({ settings: { ui: 'glass' } }),
    handlers: { catalogLoad: null, newsLoad: null, languages: [] },
  });
  const p = fake.page;
  const measure = async (id, sel) => {
    await p.evaluate((i) => window.__nav(i), id);
    await p.waitForSelector(sel);
    return p.evaluate((s) => {
      const e = document.querySelector(s);
      const cs = getComputedStyle(e);
      return [e.offsetWidth, e.offsetHeight, cs.backgroundColor, cs.paddingLeft];
    }, sel);
  };
  const before = [
    await measure('mods', '.empty-art'),
    await measure('settings', '.set-row'),
    await measure('support', '.btn.big'),
  ];
  for (const [id, sel] of [
    ['tools', '.tools-body'],
    ['wardrobe', '.tiles, .banners'],
  ]) {
    await p.evaluate((i) => window.__nav(i), id);
    await p.waitForSelector(sel, { state: 'attached' });
  }
  const after = [
    await measure('mods', '.empty-art'),
    await measure('settings', '.set-row'),
    await measure('support', '.btn.big'),
  ];
  assert.deepEqual(after, before);
  assert.deepEqual(before[0].slice(0, 2), [84, 84]);
});

test('float: where the tabs show only their icons, each is named by its label, in either language', async () => {
  const labels = {
    ru: ['Главная', 'Мои моды', 'Гардероб', 'Профили', 'Инструменты', 'Настройки', 'Поддержка'],
    en: ['Home', 'My mods', 'Wardrobe', 'Profiles', 'Tools', 'Settings', 'Support'],
  };
  for (const lang of ['ru', 'en']) {
    for (const width of [1180, 940]) {
      const fake = await look({ ui: 'float' }, 'dark', { lang, viewport: { width, height: 700 } });
      const p = fake.page;
      const tabs = await p.evaluate(() =>
        [...document.querySelectorAll('.nav-item')].map((b) => [
          b.querySelector('.nav-label').offsetWidth,
          b.title,
          b.getAttribute('aria-label'),
        ]),
      );
      const where = `${lang} at ${width}px`;
      assert.deepEqual(
        tabs,
        labels[lang].map((l) => [0, l, l]),
        where,
      );
      // The accessible name is the label alone, also on the tab that carries a badge.
      assert.ok(await p.locator('.nav-item[data-page="mods"] .nav-badge').textContent(), where);
      for (const l of labels[lang])
        assert.equal(
          await p.locator('#nav').getByRole('button', { name: l, exact: true }).count(),
          1,
          `${where}: ${l}`,
        );
      await fake.close();
    }
  }
});
