// The walk of the layout test: every page and every sheet of one look, in both languages, at the two
// window sizes the program is used at, with a short and a long library. On each screen the page is
// measured for text cut off where the design has no ellipsis, content that cannot be brought into
// view, controls lying over one another, an open sheet whose actions are not whole in view, and the
// nav capsule off its tab; a screen with a fault is saved as a screenshot to look at (every screen
// with ZELV_LAYOUT_SHOTS=all).
// The dark scheme only changes colours, so each walk measures in one scheme (schemeOf: every look and
// language meets both, with each library) and checks on one screen that the other scheme lays the page
// out the same; a scheme that moved anything would fail there.
import fs from 'node:fs';
import path from 'node:path';
import { shotsDir } from './fake.mjs';
import { mod } from './views.mjs';
import { catalogHandlers, wardrobeView, libraryMods, servePictures, ITEMS } from '../fixtures/catalog.mjs';

// ZELV_LAYOUT_SHOTS=all saves every screen to look at, not only those where a fault was found.
const ALL_SHOTS = process.env.ZELV_LAYOUT_SHOTS === 'all';

export const SIZES = [
  [1024, 640],
  [1220, 800],
];
export const SCHEMES = ['light', 'dark'];
// The scheme a walk measures in.
export const schemeOf = (lang, library) => ((lang === 'ru') === (library === 'long') ? 'dark' : 'light');
export const LANGS = ['ru', 'en'];

const MB = 1024 * 1024;
const LONG_DIR = '/home/player/.local/share/Steam/steamapps/common/dota 2 beta/game';

// The long library: many mods with long names, long profile names, a long game folder, warnings.
function longView() {
  const extra = Array.from({ length: 48 }, (_, i) =>
    mod({
      id: 'x' + i,
      index: i + 8,
      enabled: i % 3 === 0,
      size: (i + 1) * 3 * MB,
      name:
        i % 4 === 0
          ? 'Очень длинное название мода с набором предметов для героя Phantom Assassin, версия ' + i
          : 'Мод ' + i,
      category: ['heroes', 'huds', 'music'][i % 3],
      categoryLabel: ['Герои', 'Интерфейс', 'Музыка'][i % 3],
      updatable: i % 7 === 0,
      losesTo: i % 5 === 0 ? ['x1'] : [],
      health: i === 4 ? { broken: true, reason: 'Игра обновилась' } : null,
    }),
  );
  const v = wardrobeView({
    mods: [...libraryMods(), ...extra],
    status: {
      gameDir: LONG_DIR,
      modFolder: LONG_DIR + '/dota_dutch',
      mount: 'language',
      folderName: 'dota_dutch',
      connected: false,
      launch: { ok: false, required: '-language dutch', given: '-novid -console' },
      englishFix: { files: 214 },
    },
    totals: { conflicts: 3, size: 6 * 1024 * MB },
    profiles: [
      { id: 'clean', name: 'Чистая Dota', builtin: true, count: 0 },
      { id: 'main', name: 'Основной', builtin: false, count: 20 },
      { id: 'p3', name: 'Профиль для рейтинговых игр с друзьями по выходным', builtin: false, count: 7 },
      ...Array.from({ length: 5 }, (_, i) => ({ id: 'q' + i, name: 'Профиль ' + (i + 1), builtin: false, count: i })),
    ],
    update: { status: 'available', version: '2.3.0', url: 'https://updates.example.invalid/zelvora/stable/' },
    settings: { gameLang: 'english' },
  });
  v.install = { packaged: true, installed: false, exe: '/home/player/Downloads/zelvora-2.2.2/build/zelvora' };
  return v;
}

function shortView() {
  return wardrobeView({ mods: libraryMods().slice(0, 2), totals: { size: 40 * MB } });
}

export const LIBRARIES = { short: shortView, long: longView };

const NEWS = [
  {
    title: 'Обновление 7.38: новая карта, новые предметы и переработанные герои',
    url: 'https://steam/1',
    date: Date.UTC(2026, 0, 12),
    source: 'Valve',
    official: true,
    patch: true,
    image: null,
    text: 'Большое обновление. '.repeat(40),
  },
  {
    title: 'Blog',
    url: 'https://steam/2',
    date: Date.UTC(2026, 0, 3),
    source: 'PC Gamer',
    official: false,
    patch: false,
    image: null,
    text: 'Short.',
  },
];

const OPTIONS = [
  {
    key: 'mmColor',
    convar: 'cl_minimap_color',
    type: 'color',
    label: 'Цвет союзников на миникарте',
    desc: '',
    def: [0, 255, 16],
  },
  {
    key: 'mmSize',
    convar: 'dota_minimap_hero_size',
    type: 'range',
    label: 'Размер героев',
    desc: 'на миникарте',
    def: 600,
    min: 300,
    max: 1200,
    step: 50,
  },
  { key: 'fps', convar: 'cl_showfps', type: 'toggle', label: 'Счётчик FPS', desc: 'в углу экрана', def: 1 },
];

function usage() {
  const unused = Array.from({ length: 14 }, (_, i) => ({
    id: 'u' + i,
    name: 'Неиспользуемый мод с длинным названием ' + i,
    size: 5 * MB,
    category: 'heroes',
  }));
  return {
    library: { count: 56, size: 6 * 1024 * MB },
    unused: { size: 70 * MB, list: unused },
    trash: { count: 3, size: 10 * MB },
    downloads: { size: 0 },
    merged: { size: 20 * MB },
    cache: { size: 5 * MB },
    updates: { size: 0 },
    game: [{ folder: 'dota_russian_old_mods', size: 15 * MB, files: ['pak02_dir.vpk', 'pak02_000.vpk'] }],
    english: { size: 2 * MB },
  };
}

export const BACKUP = {
  ok: true,
  file: '/home/player/backup.zelv',
  createdAt: Date.UTC(2026, 0, 10, 14, 3),
  version: '2.2.0',
  size: 3 * MB,
  mods: 56,
  newMods: 4,
  profiles: [{ name: 'Основной' }, { name: 'Профиль для рейтинговых игр с друзьями по выходным' }],
};

export function handlers() {
  const scanItem = (id, over = {}) => ({
    id,
    kind: 'vpk',
    path: '/home/player/Downloads/' + id + '.vpk',
    name: id + '.vpk',
    where: 'Загрузки',
    size: 2048,
    known: false,
    ...over,
  });
  return {
    ...catalogHandlers(),
    newsLoad: { ok: true, items: NEWS },
    consoleGet: {
      options: OPTIONS,
      settings: {},
      extra: 'fps_max 240',
      file: LONG_DIR + '/dota/cfg/autoexec.cfg',
      execInLaunch: false,
    },
    textsList: { items: [{ kind: 'dota', key: 'DOTA_Victory', value: 'Победа!', original: 'Победа' }] },
    diskUsage: usage,
    languages: [
      { id: 'english', label: 'English' },
      { id: 'russian', label: 'Русский' },
    ],
    whatsNew: [
      {
        version: '2.2.2',
        date: '2026-01-10',
        items: ['Плавающая панель прокручивается', 'Новый вид страницы инструментов с длинным описанием изменения'],
      },
      { version: '2.2.0', date: '2025-12-01', items: ['Резервные копии'] },
    ],
    historyList: [
      {
        id: 'h1',
        at: Date.UTC(2026, 0, 15, 11),
        label: 'Включён «Очень длинное название мода с набором предметов для героя»',
      },
      { id: 'h2', at: Date.UTC(2026, 0, 14), label: 'Порядок изменён' },
    ],
    details: {
      files: Array.from(
        { length: 12 },
        (_, i) => `materials/models/heroes/phantom_assassin/arcana/very_long_folder_name/texture_${i}.vtex_c`,
      ),
      totalFiles: 12,
      units: 2,
      conflicts: [
        { other: 'Очень длинное название другого мода', wins: false, count: 3 },
        { other: 'B', wins: true, count: 1 },
      ],
    },
    scanLocal: {
      ok: true,
      list: [
        scanItem('pudge_arcana_set'),
        scanItem('known', { known: true }),
        scanItem('pack', { kind: 'zip', contents: ['A', 'B', 'C', 'D', 'E'], vpkCount: 5 }),
      ],
    },
    backupInfo: ([file]) => ({ ...BACKUP, file }),
    autoBackups: [],
  };
}

// The catalog item with the tallest sheet: the note of a mod placed on top, and three variants.
const TALL_ITEM = ITEMS.find((i) => i.priority && i.variants.length > 2);

// The screens of the walk. `nav` opens a page (with an action); `open` opens a sheet over it, which
// the walk closes again; `ready` is what shows once the screen has its content.
export const SCREENS = [
  { name: 'home', nav: ['home'], ready: '.home-hero' },
  { name: 'mods', nav: ['mods'], ready: '.mod-row' },
  {
    name: 'mods-details',
    nav: ['mods'],
    at: '.mod-row',
    open: (p) => p.click('.mod-row >> nth=0 >> .row-title'),
    ready: '.sheet .kv',
  },
  // Each change carries its own way back: the sheet has no row of actions.
  { name: 'mods-history', nav: ['mods', 'history'], sheet: true, ready: '.sheet .history-row', actions: null },
  { name: 'mods-scan', nav: ['mods', 'scan'], sheet: true, ready: '.sheet .scan-row' },
  { name: 'mods-link', nav: ['mods', 'link'], sheet: true, ready: '.sheet input.field' },
  { name: 'wardrobe', nav: ['wardrobe', 'home'], ready: '.tiles .tile' },
  { name: 'wardrobe-heroes', nav: ['wardrobe', 'heroes'], ready: '.hero-grid .hero-card' },
  { name: 'wardrobe-all', nav: ['wardrobe', 'all'], ready: '.grid .ccard' },
  {
    name: 'wardrobe-item',
    nav: ['wardrobe', 'all'],
    at: '.grid .ccard',
    open: (p) => p.click('.grid .ccard >> nth=0'),
    ready: '.sheet .item-body',
  },
  {
    name: 'wardrobe-item-tall',
    nav: ['wardrobe', 'cat=' + TALL_ITEM.cat],
    at: '.grid .ccard',
    open: (p) => p.click(`.grid .ccard:has(.ccard-title[title="${TALL_ITEM.name}"])`),
    ready: '.sheet .item-body .note',
  },
  {
    name: 'wardrobe-random',
    nav: ['wardrobe', 'home'],
    at: '.tiles .tile',
    open: (p) => p.click('.random-btn'),
    ready: '.sheet .random-groups',
  },
  { name: 'profiles', nav: ['profiles'], ready: '.profile-grid .pcard' },
  {
    name: 'profiles-new',
    nav: ['profiles'],
    at: '.pcard.add',
    open: (p) => p.click('.pcard.add'),
    ready: '.sheet input.field',
  },
  { name: 'tools-background', nav: ['tools', 'background'], ready: '.bg-card' },
  { name: 'tools-console', nav: ['tools', 'console'], ready: '.tools-body .set-row' },
  { name: 'tools-texts', nav: ['tools', 'texts'], ready: '.text-row' },
  { name: 'tools-news', nav: ['tools', 'news'], ready: '.news-item' },
  { name: 'tools-actions', nav: ['tools', 'actions'], ready: '.action-tile' },
  { name: 'tools-disk', nav: ['tools', 'disk'], ready: '.disk-row' },
  {
    name: 'tools-unused',
    nav: ['tools', 'disk'],
    at: '.disk-row',
    open: (p) => p.click('.disk-row >> nth=1 >> button'),
    ready: '.sheet .unused-sheet',
  },
  { name: 'settings', nav: ['settings'], ready: '.ui-picker' },
  {
    name: 'settings-restore',
    nav: ['settings', 'restore:/home/player/backup.zelv'],
    sheet: true,
    ready: '.sheet .restore',
  },
  {
    name: 'settings-whatsnew',
    nav: ['settings'],
    at: '.btn-pair .btn',
    open: (p) => p.click('.btn-pair .btn:last-child'),
    ready: '.sheet .whatsnew',
  },
  {
    name: 'settings-server',
    nav: ['settings'],
    at: '.ui-picker',
    open: (p) => p.click('.set-row:has(.set-desc.mono) .btn'),
    ready: '.sheet input.field',
  },
  {
    name: 'settings-remove',
    nav: ['settings'],
    at: '.ui-picker',
    open: (p) => p.click('.card.group .btn.danger'),
    ready: '.sheet .alert',
  },
  { name: 'support', nav: ['support'], ready: '.support-hero' },
  ...[0, 1, 2].map((step) => ({
    name: 'onboarding' + (step ? '-' + (step + 1) : ''),
    nav: ['home'],
    at: '.home-hero',
    open: (p) => openOnboarding(p, step),
    ready: `.sheet .onboarding .ob-dot.on:nth-child(${step + 1})`,
  })),
];

// The first-start steps as a user without mods meets them, over the page as it is: the first step
// without the game (a later one needs it found to be reached).
async function openOnboarding(p, step) {
  await p.evaluate(async (found) => {
    const app = await import('/app.js');
    const ob = await import('/onboarding.js');
    const v = app.store.view;
    const fresh = {
      ...v,
      settings: { ...v.settings, onboarded: false },
      status: { ...v.status, found },
      totals: { ...v.totals, mods: 0 },
    };
    ob.start({ store: { view: fresh, subscribe: () => () => {} }, call: async () => null, navigate: app.navigate });
  }, step > 0);
  for (let i = 0; i < step; i++) await p.click('.sheet .ob-next');
}

// The rows of a sheet's own actions, in every sheet of the page.
export const ACTION_ROWS = '.actions, .sheet-actions, .ob-foot';

// Measures the page as it stands. Answers a list of faults, each a short text naming the element.
// `actionRows`: the selector of an open sheet's action rows (ACTION_ROWS), or null for a sheet without one.
export function inspect(actionRows) {
  const faults = [];
  const vw = window.innerWidth,
    vh = window.innerHeight;
  const name = (el) => {
    const cls =
      typeof el.className === 'string' && el.className.trim()
        ? '.' + el.className.trim().split(/\s+/).slice(0, 3).join('.')
        : '';
    const text = (el.innerText || el.value || el.placeholder || el.getAttribute('title') || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `${el.tagName.toLowerCase()}${cls} «${text}»`;
  };
  // Only the topmost sheet is in reach while one is open; overlays on their way out are not.
  const sheets = [...document.querySelectorAll('.overlay:not(.hide)')];
  const scope = sheets.at(-1) || document.getElementById('app');
  const cache = new Map();
  const style = (el) => {
    let s = cache.get(el);
    if (!s) {
      s = getComputedStyle(el);
      cache.set(el, s);
    }
    return s;
  };
  // Drawn at all: not hidden, transparent, or inside a closed disclosure.
  const shown = (el) =>
    el.checkVisibility({ opacityProperty: true, visibilityProperty: true, contentVisibilityAuto: true });
  const clips = (v) => v === 'hidden' || v === 'clip';
  const scrolls = (v) => v === 'auto' || v === 'scroll';

  // Whether the element can be brought into view: every box that clips it without scrolling holds it,
  // a scrolling box can show any part of itself, and the window itself does not scroll.
  function reach(el) {
    const r = el.getBoundingClientRect();
    let x0 = r.left,
      x1 = r.right,
      y0 = r.top,
      y1 = r.bottom;
    // A fixed box lies on the window whatever holds it.
    const first = style(el).position === 'fixed' ? null : el.parentElement;
    for (let a = first; a && a !== document.documentElement; a = a.parentElement) {
      const s = style(a),
        b = a.getBoundingClientRect();
      // A box that ends its text with an ellipsis cuts it by design: what shows is what lies inside it.
      if (s.textOverflow === 'ellipsis') {
        x0 = Math.min(Math.max(x0, b.left), b.right);
        x1 = Math.max(x0, Math.min(x1, b.right));
        continue;
      }
      // Scrolling brings any part of the scrolled content into the box, but nothing before its start.
      if (scrolls(s.overflowX)) {
        if (x0 - b.left + a.scrollLeft < -1) return `before the start of ${name(a)}`;
        const w = Math.min(x1 - x0, b.width);
        x0 = b.left;
        x1 = b.left + w;
      } else if (clips(s.overflowX) && (x0 < b.left - 1 || x1 > b.right + 1)) return `cut by ${name(a)}`;
      if (scrolls(s.overflowY)) {
        if (y0 - b.top + a.scrollTop < -1) return `above the start of ${name(a)}`;
        const hgt = Math.min(y1 - y0, b.height);
        y0 = b.top;
        y1 = b.top + hgt;
      } else if (clips(s.overflowY) && (y0 < b.top - 1 || y1 > b.bottom + 1)) return `cut by ${name(a)}`;
      if (s.position === 'fixed') break;
    }
    if (x0 < -1 || x1 > vw + 1 || y0 < -1 || y1 > vh + 1) return 'out of the window';
    return null;
  }

  const canvas = document.createElement('canvas').getContext('2d');
  const placeholderCut = (input) => {
    if (input.value || !input.placeholder) return false;
    const s = getComputedStyle(input, '::placeholder');
    canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    canvas.letterSpacing = s.letterSpacing;
    const box = input.clientWidth - parseFloat(style(input).paddingLeft) - parseFloat(style(input).paddingRight);
    return canvas.measureText(input.placeholder).width > box + 1;
  };

  // Text: any element holding text of its own, and fields with a placeholder.
  for (const el of scope.querySelectorAll('*')) {
    const field = el.matches('input:not([type=range]):not([type=color]):not([type=checkbox]), textarea');
    const own = field || [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own || !shown(el)) continue;
    const s = style(el);
    if (field && placeholderCut(el)) faults.push(`placeholder cut: ${name(el)}`);
    if (!field && s.display !== 'inline') {
      const ellipsis = s.textOverflow === 'ellipsis';
      const clamp = s.webkitLineClamp && s.webkitLineClamp !== 'none';
      if (!ellipsis && !scrolls(s.overflowX) && el.scrollWidth > el.clientWidth + 1)
        faults.push(`text wider than its box: ${name(el)}`);
      if (!clamp && !scrolls(s.overflowY) && el.scrollHeight > el.clientHeight + 2)
        faults.push(`text taller than its box: ${name(el)}`);
    }
    const where = reach(el);
    if (where) faults.push(`text ${where}: ${name(el)}`);
  }

  // Controls: each reachable, and none over another.
  const CONTROLS =
    'button, a[href], input:not([type=hidden]), select, textarea, summary, [role=switch], [role=tab], [tabindex]:not([tabindex="-1"])';
  const boxes = [];
  for (const el of scope.querySelectorAll(CONTROLS)) {
    if (!shown(el)) continue;
    const where = reach(el);
    if (where) {
      faults.push(`control ${where}: ${name(el)}`);
      continue;
    }
    // The part on screen: inside every scrolling box around it.
    let r = el.getBoundingClientRect();
    let x0 = r.left,
      x1 = r.right,
      y0 = r.top,
      y1 = r.bottom;
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const s = style(a);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
        const b = a.getBoundingClientRect();
        x0 = Math.max(x0, b.left);
        x1 = Math.min(x1, b.right);
        y0 = Math.max(y0, b.top);
        y1 = Math.min(y1, b.bottom);
      }
      if (s.position === 'fixed') break;
    }
    x0 = Math.max(x0, 0);
    y0 = Math.max(y0, 0);
    x1 = Math.min(x1, vw);
    y1 = Math.min(y1, vh);
    if (x1 - x0 > 1 && y1 - y0 > 1) boxes.push({ el, x0, x1, y0, y1 });
  }
  for (let i = 0; i < boxes.length; i++) {
    const a = boxes[i];
    for (let j = i + 1; j < boxes.length; j++) {
      const b = boxes[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      const w = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0),
        hgt = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
      if (w > 1 && hgt > 1) faults.push(`controls overlap: ${name(a.el)} and ${name(b.el)}`);
    }
  }

  // The selection capsule stands on the active tab, along the navigation's direction.
  const capsule = document.querySelector('#navIndicator.ready'),
    tab = document.querySelector('.nav-item.active');
  if (capsule && tab) {
    const c = capsule.getBoundingClientRect(),
      b = tab.getBoundingClientRect();
    const across = style(document.getElementById('nav')).flexDirection === 'row';
    const off = across ? [c.left - b.left, c.right - b.right] : [c.top - b.top, c.bottom - b.bottom];
    if (off.some((d) => Math.abs(d) >= 1))
      faults.push(`the capsule is off its tab by ${off.map((d) => d.toFixed(1)).join(', ')}: ${name(tab)}`);
  }

  // A sheet's actions are in view as it opens, without scrolling inside it: the row lies whole inside
  // the sheet's visible box and the window, and nothing of the sheet is drawn over its controls.
  const panel = sheets.length ? scope.querySelector(':scope > .sheet') : null;
  if (panel && actionRows) {
    const rows = [...panel.querySelectorAll(actionRows)].filter(shown);
    if (!rows.length) faults.push(`sheet without an action row (${actionRows}): ${name(panel)}`);
    const p = panel.getBoundingClientRect();
    const x0 = Math.max(p.left + panel.clientLeft, 0),
      y0 = Math.max(p.top + panel.clientTop, 0),
      x1 = Math.min(p.left + panel.clientLeft + panel.clientWidth, vw),
      y1 = Math.min(p.top + panel.clientTop + panel.clientHeight, vh);
    for (const row of rows) {
      const r = row.getBoundingClientRect();
      if (r.left < x0 - 1 || r.right > x1 + 1 || r.top < y0 - 1 || r.bottom > y1 + 1) {
        faults.push(`sheet's actions not in view: ${name(row)}`);
        continue;
      }
      for (const el of row.querySelectorAll(CONTROLS)) {
        if (!shown(el)) continue;
        const b = el.getBoundingClientRect();
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        if (!hit || !el.contains(hit))
          faults.push(`sheet's action covered by ${hit ? name(hit) : 'nothing'}: ${name(el)}`);
      }
    }
  }
  return [...new Set(faults)];
}

// The walk's waits, run in the page: one call of the page per wait, where each step of a wait would be
// a call of its own, and on a loaded machine the calls cost about as much as drawing the screens.
function installWaits() {
  // Two animation frames of the page and two of the engine's rendering updates after each. The page's
  // clock is fake, and its animation frames with it; a new ResizeObserver's first report comes with
  // the engine's next update, after that update's resize event, animations and the page's own
  // observers (which place the nav capsule, say).
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const update = () =>
    new Promise((r) => {
      const ro = new ResizeObserver(() => {
        ro.disconnect();
        r();
      });
      ro.observe(document.documentElement);
    });
  const frames = async () => {
    for (let i = 0; i < 2; i++) {
      await frame();
      await update();
    }
  };
  const finite = (a) => a.effect?.getComputedTiming().endTime !== Infinity;
  // Waits until `ready` is in the page and nothing moves any more (the entrance animations, fonts and
  // pictures); animations that never end (spinners, breathing dots) do not count.
  const settle = async (ready) => {
    const since = Date.now();
    while (!document.querySelector(ready)) {
      // Only against a hang, as the tests' other waits.
      if (Date.now() - since > 120000) throw new Error(`${ready} never came`);
      await frame();
    }
    await document.fonts.ready;
    await Promise.all(
      document
        .getAnimations()
        .filter(finite)
        .map((a) => a.finished.catch(() => {})),
    );
    // Pictures in the window (lazy ones further down never load until scrolled to).
    const inView = (i) => {
      const r = i.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight && r.width > 0;
    };
    const pictures = Promise.all(
      [...document.images]
        .filter((i) => !i.complete && inView(i))
        .map(
          (i) =>
            new Promise((r) => {
              i.addEventListener('load', r);
              i.addEventListener('error', r);
            }),
        ),
    );
    // Only against a hang: a picture that never ends loading leaves its placeholder in the screenshot.
    await Promise.race([pictures, new Promise((r) => setTimeout(r, 10000))]);
    await frames();
    // What a frame started moves on too (a sheet is shown on an animation frame, then fades in):
    // measured before its fade has run, a sheet would count as not drawn and be left unmeasured.
    for (;;) {
      const running = document.getAnimations().filter((a) => a.playState === 'running' && finite(a));
      if (!running.length) break;
      await Promise.all(running.map((a) => a.finished.catch(() => {})));
      await frames();
    }
  };
  window.__walk = { frames, settle };
}

const frames = (p) => p.evaluate(() => window.__walk.frames());
const settle = (p, ready) => p.evaluate((r) => window.__walk.settle(r), ready);

// Closes every sheet; the overlays go once their fade (on the page's clock) is over.
async function closeSheets(p) {
  while (await p.evaluate(() => document.querySelectorAll('.overlay:not(.hide)').length))
    await p.keyboard.press('Escape');
  await p.clock.runFor(400);
  await p.waitForFunction(() => !document.querySelector('.overlay'));
}

// What the walk draws of the glass. A backdrop filter costs the software compositor a pass over what
// lies behind it at every frame, about a fifth of a walk in the looks with glass, and moves no box:
// the walk draws none, keeping what a filter does to boxes (a containing block and a stacking
// context) through `will-change`. Screenshots show the glass as it is. `on`: the page's own filters.
function glass(on) {
  window.__glassRules ??= (() => {
    const root = getComputedStyle(document.documentElement);
    const found = [];
    const visit = (rules) => {
      for (const r of rules) {
        if (r.cssRules) visit(r.cssRules);
        const value = r.style?.getPropertyValue('backdrop-filter').trim();
        if (!value || value === 'none') continue;
        // A filter given as a variable that this look sets to none draws nothing already.
        const name = /^var\((--[\w-]+)\)$/.exec(value)?.[1];
        if (name && root.getPropertyValue(name).trim() === 'none') continue;
        const priority = r.style.getPropertyPriority('backdrop-filter');
        found.push({ style: r.style, value, priority, willChange: r.style.getPropertyValue('will-change') });
      }
    };
    for (const sheet of document.styleSheets) visit(sheet.cssRules);
    return found;
  })();
  for (const r of window.__glassRules) {
    r.style.setProperty('backdrop-filter', on ? r.value : 'none', r.priority);
    r.style.setProperty(
      'will-change',
      on ? r.willChange : [r.willChange, 'backdrop-filter'].filter(Boolean).join(', '),
    );
  }
}

// The items of `list` from `first` on, then those before it.
function startingWith(list, first) {
  const i = Math.max(0, list.indexOf(first));
  return [...list.slice(i), ...list.slice(0, i)];
}

// The screen on which a walk checks that the other scheme moves nothing: the one with the most on it.
const SCHEME_CHECK = 'mods';

// Where every element of the page is laid out (before transforms, which a running spinner changes),
// with a short name for each.
function boxes() {
  return [...document.querySelectorAll('body *')].map((el) => [
    el instanceof HTMLElement ? `${el.offsetLeft},${el.offsetTop},${el.offsetWidth},${el.offsetHeight}` : '',
    `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).slice(0, 2).join('.')}`,
  ]);
}

// Answers a fault naming the elements laid out elsewhere in the other scheme; leaves the page in
// `scheme`. An element that moves on its own (placed after a transition, say) is measured again in
// `scheme` afterwards and does not count.
async function sameInBothSchemes(p, scheme) {
  const here = await p.evaluate(boxes);
  await p.emulateMedia({ colorScheme: SCHEMES.find((x) => x !== scheme) });
  await frames(p);
  const there = await p.evaluate(boxes);
  await p.emulateMedia({ colorScheme: scheme });
  await frames(p);
  const back = await p.evaluate(boxes);
  if (here.length !== there.length) return [`the other scheme shows ${there.length} elements, not ${here.length}`];
  const moved = here.filter(([b], i) => b === back[i]?.[0] && b !== there[i][0]).map(([, n]) => n);
  return moved.length ? [`the other scheme lays out elsewhere: ${moved.slice(0, 5).join(', ')}`] : [];
}

// The screens in an order where each lies on another page than the one before it, starting from
// `page`: a screen's action needs a fresh page, and a page left for the next screen's costs nothing
// extra, while one left only to come back means drawing a page that is not measured. Each step takes
// a screen of the page with the most screens left, so no page's screens are left to the end in a row;
// the screens of one page keep their order.
export function interleaved(screens, page) {
  const left = [...screens];
  const order = [];
  while (left.length) {
    const count = (id) => left.filter((s) => s.nav[0] === id).length;
    let best = -1;
    for (let i = 0; i < left.length; i++) {
      const id = left[i].nav[0];
      if (id !== page && (best < 0 || count(id) > count(left[best].nav[0]))) best = i;
    }
    const [next] = left.splice(Math.max(best, 0), 1);
    order.push(next);
    page = next.nav[0];
  }
  return order;
}

// Walks every screen of one look and answers the faults found, each prefixed with where it was seen.
// A screen is opened once and then shown at each size: resizing does not reload the page.
export async function walk(h, ui, { lang, library, screens = SCREENS }) {
  const faults = [];
  const dir = path.join(shotsDir, 'layout');
  fs.mkdirSync(dir, { recursive: true });
  const v = LIBRARIES[library]();
  v.settings = { ...v.settings, ui, wallpaper: 'aurora', accent: 'blue' };
  let now = SIZES[0];
  const scheme = schemeOf(lang, library);
  const fake = await h.open({
    view: v,
    lang,
    handlers: handlers(),
    viewport: { width: now[0], height: now[1] },
    colorScheme: scheme,
    reducedMotion: 'reduce',
    clock: true,
    beforeLoad: servePictures,
  });
  const p = fake.page;
  await p.evaluate(installWaits);
  await p.waitForSelector('.nav-indicator.ready', { state: 'attached' });
  await p.evaluate(glass, false);
  // The start shows what's new; the walk opens that sheet itself.
  await p.waitForSelector('.sheet .whatsnew');
  await closeSheets(p);
  for (const s of interleaved(screens, await p.evaluate(() => document.body.dataset.page))) {
    const where = `${ui} ${lang} ${library} ${s.name}`;
    try {
      // An action opens its sheet or view anew only on a fresh page: a page still open (where the
      // order left no other screen between) is left first.
      await p.evaluate(async ([id, action]) => {
        if (document.body.dataset.page === id) await window.__nav(id === 'profiles' ? 'support' : 'profiles');
        await window.__nav(id, action ?? null);
      }, s.nav);
      if (s.open) {
        await settle(p, s.at);
        await s.open(p);
      }
      await settle(p, s.ready);
      // Each screen starts at the size the screen before ended at: one resize per screen, not two.
      for (const size of startingWith(SIZES, now)) {
        const [width, height] = size;
        if (size !== now) {
          await p.setViewportSize({ width, height });
          now = size;
          await settle(p, s.ready);
        }
        const at = `${ui} ${lang} ${library} ${width}x${height} ${scheme} ${s.name}`;
        const found = await p.evaluate(inspect, s.actions === undefined ? ACTION_ROWS : s.actions);
        if (s.name === SCHEME_CHECK && size === SIZES[0]) found.push(...(await sameInBothSchemes(p, scheme)));
        for (const f of found) faults.push(`${at}: ${f}`);
        // A screenshot costs as much as the measuring: by default only a screen with a fault is saved.
        if (found.length || ALL_SHOTS) {
          await p.evaluate(glass, true);
          await frames(p);
          await p.screenshot({
            path: path.join(dir, `${ui}-${lang}-${library}-${width}x${height}-${scheme}-${s.name}.png`),
            animations: 'disabled',
            caret: 'hide',
          });
          await p.evaluate(glass, false);
        }
      }
    } catch (e) {
      faults.push(`${where}: ${String(e.message || e).split('\n')[0]}`);
    }
    await closeSheets(p);
  }
  faults.push(
    ...fake.errors
      .filter((e) => !e.includes('ERR_UNKNOWN_URL_SCHEME'))
      .map((e) => `${ui} ${lang} ${library}: page error ${e}`),
  );
  await fake.close();
  return faults;
}
