// What the home page's test files share: the page opened on the fake back end, requests answered
// when the test says so, the catalog and news fixtures and readers of what the page shows.
import { view, mod } from './views.mjs';

// A request answered only when the test says so: `gate.open(value)` settles the oldest waiting call.
export function gate() {
  const waiting = [];
  const g = {
    handler: () => new Promise((resolve) => waiting.push(resolve)),
    get waiting() {
      return waiting.length;
    },
    open(value = null) {
      waiting.shift()(value);
    },
  };
  return g;
}

// The wardrobe as a stand-in page that records the actions it is opened with.
export async function stubWardrobe(fake) {
  await fake.page.route('**/pages/wardrobe.js', (route) =>
    route.fulfill({
      contentType: 'text/javascript',
      body: 'export function mount() { window.__wardrobe = []; return { action(a) { window.__wardrobe.push(a); } }; }',
    }),
  );
}

// The actions the stand-in wardrobe was opened with, once it is mounted.
export async function wardrobeActions(fake) {
  await fake.page.waitForFunction(() => Array.isArray(window.__wardrobe));
  return fake.page.evaluate(() => window.__wardrobe);
}

export async function openHome(h, over = {}, { handlers = {}, ...opts } = {}) {
  const fake = await h.open({
    view: view(over),
    handlers: { catalogLoad: null, newsLoad: null, ...handlers },
    ...opts,
  });
  await fake.page.waitForSelector('.home-hero');
  return fake;
}

export const on = (id, more = {}) => mod({ id, name: id, enabled: true, ...more });
export const off = (id, more = {}) => mod({ id, name: id, ...more });

export const cardText = (fake, cls) =>
  fake.page.evaluate((c) => {
    const card = document.querySelector(c);
    return [
      card.querySelector('h3').textContent,
      card.querySelector('.home-card-line').textContent,
      [...card.querySelectorAll('.home-card-actions > *')].map((b) => b.className + ':' + b.textContent),
    ];
  }, cls);

// Twelve items: two named in `recent`, dates out of order, one date that is not a number.
export const ITEMS = [
  { cat: 'heroes', name: 'Old Pudge', date: 100, variants: [{ preview: 'https://cdn.example/old.png', video: false }] },
  {
    cat: 'huds',
    name: 'Recent HUD',
    date: 1,
    variants: [{ preview: 'zelv://localhost/previews/hud.png', video: false }],
  },
  {
    cat: 'music',
    name: 'Bad date',
    date: 'soon',
    variants: [{ preview: 'https://cdn.example/bad.png', video: false }],
  },
  { cat: 'heroes', name: 'Clip', date: 900, variants: [{ preview: 'https://cdn.example/clip.webm', video: true }] },
  {
    cat: 'wards',
    name: '<img src=x onerror="window.pwned=1">',
    date: 800,
    variants: [{ preview: 'http://cdn.example/plain.png', video: false }],
  },
  {
    cat: 'heroes',
    name: 'Data',
    date: 700,
    variants: [{ preview: 'data:image/png;base64,iVBORw0KGgo=', video: false }],
  },
  { cat: 'heroes', name: 'Script', date: 600, variants: [{ preview: 'javascript:alert(1)', video: false }] },
  { cat: 'heroes', name: 'Bare', date: 500 },
  { cat: 'heroes', name: 'Tie first', date: 400, variants: [{ preview: '/relative.png', video: false }] },
  { cat: 'heroes', name: 'Tie second', date: 400, variants: [] },
  { cat: 'music', name: 'Recent music', date: 2, variants: [{ preview: 'https://cdn.example/m.png', video: false }] },
  { cat: 'heroes', name: 'Oldest', date: 50, variants: [] },
];
export const CATALOG = { ok: true, items: ITEMS, recent: ['music|Recent music', 'huds|Recent HUD', 'heroes|Nothing'] };

// Keeps pictures in place though the test policy refuses their hosts, so their addresses can be read.
export const keepPictures = (fake) =>
  fake.page.evaluate(() =>
    window.addEventListener(
      'error',
      (e) => {
        if (e.target instanceof HTMLImageElement) e.stopImmediatePropagation();
      },
      true,
    ),
  );

export const tiles = (fake) =>
  fake.page.evaluate(() =>
    [...document.querySelectorAll('.home-new .home-new-item')].map((b) => {
      const img = b.querySelector('.home-new-pic img');
      const name = b.querySelector('.home-new-name');
      return [
        name.textContent,
        name.title,
        b.querySelector('.home-new-cat').textContent,
        img
          ? [img.getAttribute('src'), img.loading, img.decoding, img.draggable]
          : b.querySelector('.home-pic-none svg')
            ? 'fallback'
            : 'nothing',
      ];
    }),
  );

export const NEWS = [
  {
    date: Date.UTC(2026, 0, 14, 12),
    title: 'Gameplay Update 7.40',
    url: 'https://store.steampowered.com/news/app/570/1',
    source: 'Steam',
    official: true,
    patch: true,
    image: 'https://cdn.example/patch.jpg',
  },
  {
    date: Date.UTC(2026, 4, 3, 12),
    title: '<script>window.pwned=1</script>Patch notes',
    url: 'https://example.org/2',
    source: 'Cyberground',
    official: false,
    patch: true,
    image: 'http://cdn.example/plain.jpg',
  },
  {
    date: 0,
    title: 'No date',
    url: 'https://example.org/3',
    source: 'Dota 2 Blog',
    official: true,
    patch: false,
    image: null,
  },
  {
    date: Date.UTC(2026, 0, 1),
    title: 'Fourth',
    url: 'https://example.org/4',
    source: 'x',
    official: true,
    patch: false,
    image: null,
  },
];

export const newsCards = (fake) =>
  fake.page.evaluate(() =>
    [...document.querySelectorAll('.home-news .home-news-item')].map((c) => [
      c.tagName,
      c.querySelector('.home-news-meta').textContent,
      c.querySelector('.home-news-title').textContent,
      c.querySelector('img')?.getAttribute('src') ?? null,
    ]),
  );
