// What the mods page's test files share: a library of five mods and the page opened on it.
import { view, mod } from './views.mjs';

// A library with the order a, b, c, d, e.
export function library(over = {}) {
  const base = [
    mod({ id: 'a', name: 'Arcana Pudge', enabled: true, heroes: [{ id: 1, name: 'Pudge' }] }),
    mod({
      id: 'b',
      name: 'Sniper Set',
      enabled: true,
      heroes: [{ id: 2, name: 'Sniper' }],
      losesTo: [{ id: 'a', name: 'Arcana Pudge', count: 2 }],
      beats: [{ id: 'c', name: 'x', count: 1 }],
    }),
    mod({
      id: 'c',
      name: 'Clean HUD',
      category: 'huds',
      categoryLabel: 'Интерфейс',
      beats: [{ id: 'd', name: 'y', count: 1 }],
    }),
    mod({
      id: 'd',
      name: 'Epic Music',
      category: 'music',
      categoryLabel: 'Музыка',
      enabled: true,
      beats: [{ id: 'x', name: 'z', count: 3 }],
    }),
    mod({
      id: 'e',
      name: 'Тихий ландшафт',
      category: 'terrains',
      categoryLabel: 'Ландшафты',
      health: { verdict: 'changed', total: 9, lost: 2 },
    }),
  ];
  return base.map((m, i) => ({ ...m, index: i, ...(over[m.id] || {}) }));
}

export async function openMods(h, opts = {}) {
  const fake = await h.open({ view: view({ mods: library() }), ...opts });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('mods'));
  await fake.page.waitForSelector('.list', { state: 'attached' });
  return fake;
}

export const shownIds = (fake) =>
  fake.page.evaluate(() => [...document.querySelectorAll('.list .mod-row')].map((r) => r.dataset.id));
