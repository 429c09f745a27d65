// The application frame: the latest view and its subscribers, the sidebar with its pages, badges,
// status card and launch button, background task cards, file drops, window buttons, the look from
// the settings, shortcuts and what's new. Every request of the page goes through `call`.
import { h, icon, toast, sheet, plural, t, launchOnClick, replayEntrance, put, fill, keyName } from './ui.js';
import { firstView } from './first-view.js';

const zelv = window.zelv;

export const store = {
  view: null,
  tasks: [],
  listeners: new Set(),
  set(view) {
    this.view = view;
    for (const fn of [...this.listeners]) fn(view);
  },
  subscribe(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  },
};

export const taskListeners = new Set();

const FAIL_PREFIX = /^Error invoking remote method 'api': (Error: )?/;

// A failed request is reported once, here. `request` tells a failure apart from a null answer
// (pages that show a change before the back end confirms it need that); `call` answers null for both.
function failed(e) {
  const error = String((e && e.message) || e).replace(FAIL_PREFIX, '');
  toast(error, 'error');
  return { ok: false, error };
}

export async function request(method, ...args) {
  try {
    return { ok: true, value: await zelv.call(method, ...args) };
  } catch (e) {
    return failed(e);
  }
}

export async function call(method, ...args) {
  const r = await request(method, ...args);
  return r.ok ? r.value : null;
}

// Sidebar order; labels are translated once, with the language boot loaded.
export const PAGES = [
  { id: 'home', label: t('Главная'), icon: 'home' },
  { id: 'mods', label: t('Мои моды'), icon: 'mods' },
  { id: 'wardrobe', label: t('Гардероб'), icon: 'wardrobe' },
  { id: 'profiles', label: t('Профили'), icon: 'profiles' },
  { id: 'tools', label: t('Инструменты'), icon: 'bolt' },
  { id: 'settings', label: t('Настройки'), icon: 'settings' },
  { id: 'support', label: t('Поддержка'), icon: 'support' },
];

const $ = (id) => document.getElementById(id);
const root = document.documentElement;
const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;

let current = null; // { entry, instance }
const navButtons = new Map(); // page id -> { button, badge }
let capsuleAt = null;

// ---- lens map of the glass refraction

export function lensMap(ex, ey) {
  const f = (x) => x.toFixed(3);
  const stops = (e, colours) =>
    [
      [0, colours[0]],
      [f(e * 0.45), colours[1]],
      [String(e), colours[2]],
      [f(1 - e), colours[3]],
      [f(1 - e * 0.45), colours[4]],
      [1, colours[5]],
    ]
      .map(([o, c]) => `<stop offset="${o}" stop-color="${c}"/>`)
      .join('');
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256" preserveAspectRatio="none">' +
    '<defs><linearGradient id="r" x1="0" y1="0" x2="1" y2="0">' +
    stops(ex, ['#ff0000', '#c00000', '#800000', '#800000', '#400000', '#000000']) +
    '</linearGradient><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">' +
    stops(ey, ['#00ff00', '#00c000', '#008000', '#008000', '#004000', '#000000']) +
    '</linearGradient></defs><rect width="256" height="256" fill="url(#r)"/>' +
    '<rect width="256" height="256" fill="url(#g)" style="mix-blend-mode:screen"/></svg>';
  return 'data:image/svg+xml,' + encodeURIComponent(svg);
}

// ---- sidebar

function buildSidebar() {
  const nav = $('nav');
  for (const p of PAGES) {
    const badge = h('span', { class: 'nav-badge' });
    // Its name stays its tooltip and accessible name where a narrow window shows only its icon.
    const button = h(
      'button',
      {
        class: 'nav-item',
        type: 'button',
        title: p.label,
        'aria-label': p.label,
        dataset: { page: p.id },
        onclick: () => navigate(p.id),
      },
      icon(p.icon, 18),
      h('span', { class: 'nav-label' }, p.label),
      badge,
    );
    nav.appendChild(button);
    navButtons.set(p.id, { button, badge });
  }
  // The tabs never ease (styles.css): at a step of the layout they have their new size as the resize
  // event runs, and the capsule is placed on its tab as it now stands.
  window.addEventListener('resize', () => placeCapsule(false));
  // Buttons change size when the typeface arrives or a look lays them out anew; a change of the
  // navigation's own spacing moves them without resizing any, and resizes the navigation.
  if (window.ResizeObserver) {
    const ro = new ResizeObserver(() => placeCapsule(false));
    for (const { button } of navButtons.values()) ro.observe(button, { box: 'border-box' });
    ro.observe(nav, { box: 'border-box' });
  }
}

function placeCapsule(animate) {
  const capsule = $('navIndicator');
  const btn = current && navButtons.get(current.entry.id)?.button;
  if (!capsule || !btn) return;
  const horizontal = getComputedStyle($('nav')).flexDirection === 'row';
  const target = horizontal ? btn.offsetLeft : btn.offsetTop;
  if (horizontal) capsule.style.width = btn.offsetWidth + 'px';
  else capsule.style.width = '';
  const move = (v) => (horizontal ? `translateX(${v}px)` : `translateY(${v}px)`);
  if (animate && capsuleAt !== null && capsuleAt !== target && !reducedMotion() && capsule.animate) {
    const squash = horizontal ? 'scale(1.25, .9)' : 'scale(.94, 1.35)';
    capsule.animate(
      [
        { transform: move(capsuleAt) },
        { transform: `${move((capsuleAt + target) / 2)} ${squash}`, offset: 0.42 },
        { transform: move(target) },
      ],
      { duration: 460, easing: 'cubic-bezier(.3, 1.1, .45, 1)' },
    );
  }
  capsule.style.transform = move(target);
  capsuleAt = target;
  capsule.classList.add('ready');
}

// ---- navigation

const ctx = () => ({ content: $('content'), toolbar: $('toolbar'), store, call, request, navigate, taskListeners });

async function loadPage(id) {
  try {
    return await import(`./pages/${id}.js`);
  } catch (e) {
    console.error('page', id, e);
    return null;
  }
}

let navSeq = 0;

export async function navigate(id, action = null) {
  const entry = PAGES.find((p) => p.id === id) || PAGES[0];
  if (current && current.entry === entry) {
    if (action && current.instance?.action) current.instance.action(action);
    return;
  }
  const seq = ++navSeq;
  try {
    current?.instance?.destroy?.();
  } catch (e) {
    console.error(e);
  }
  current = { entry, instance: null };
  // A page's own style sheet holds only under this mark, so it stays loaded without reaching other pages.
  document.body.dataset.page = entry.id;
  for (const [pid, { button }] of navButtons) button.classList.toggle('active', pid === entry.id);
  placeCapsule(true);
  const content = $('content'),
    toolbar = $('toolbar');
  fill(content);
  fill(toolbar);
  content.scrollTop = 0;
  replayEntrance(content);
  const mod = await loadPage(entry.id);
  if (seq !== navSeq) return; // another page was opened meanwhile
  let instance = null;
  if (mod?.mount) instance = mod.mount(ctx()) || null;
  else {
    put(toolbar, h('h1', { class: 'page-title' }, entry.label));
    put(content, h('div', { class: 'empty' }, icon(entry.icon, 34), h('div', { class: 'empty-title' }, entry.label)));
  }
  current.instance = instance;
  if (action && instance?.action) instance.action(action);
}

window.__nav = (id, action) => navigate(id, action ?? null);

// ---- status card, launch button and badges

export function statusOf(view) {
  const s = view.status || {};
  const enabled = view.totals?.enabled || 0;
  const line = enabled ? plural(enabled, 'мод включён', 'мода включено', 'модов включено') : t('Все моды выключены');
  if (s.found === false) return { tone: 'bad', title: t('Dota 2 не найдена'), line: t('Укажи папку в настройках') };
  if (s.syncing) return { tone: 'busy', title: t('Применяю…'), line: t('Копирую файлы модов') };
  if (s.running && s.pending)
    return { tone: 'warn', title: t('Dota запущена'), line: t('Изменения применятся после выхода из игры') };
  if (s.running) return { tone: 'ok', title: t('Dota запущена'), line };
  if (s.error) return { tone: 'bad', title: t('Нужна помощь'), line: String(s.error) };
  if (s.mount === 'language' && s.connected === false) {
    const option = s.launch ? (s.launch.required ?? '') : '';
    return { tone: 'warn', title: t('Последний шаг'), line: t('Параметр запуска {0}', option), keep: option };
  }
  if (enabled && s.connected === false)
    return { tone: 'warn', title: t('Моды не подключены'), line: t('Нажми «Запустить» — программа подключит') };
  if (!enabled) return { tone: 'idle', title: t('Чистая Dota'), line };
  return { tone: 'ok', title: t('Моды подключены'), line };
}

let card = null;

function updateStatus(view) {
  if (!card) {
    const dot = h('span', { class: 'status-dot' });
    const title = h('div', { class: 'status-title' });
    const sub = h('div', { class: 'status-sub' });
    const label = h('span', { class: 'launch-label' });
    const launch = launchOnClick(h('button', { class: 'launch', type: 'button' }, icon('play', 16), label), () =>
      call('launchDota'),
    );
    const el = h('div', { class: 'status-card' }, dot, h('div', { class: 'status-text' }, title, sub));
    put($('sidebarFoot'), el, launch);
    card = { el, title, sub, launch, label };
  }
  const st = statusOf(view);
  card.el.className = 'status-card ' + st.tone;
  card.el.title = st.line;
  if (card.title.textContent !== st.title) card.title.textContent = st.title;
  if (card.sub.textContent !== st.line) {
    // A launch option stays on one line: "-language dutch" is not broken after its hyphen.
    const at = st.keep ? st.line.indexOf(st.keep) : -1;
    if (at < 0) card.sub.textContent = st.line;
    else
      fill(
        card.sub,
        st.line.slice(0, at),
        h('span', { class: 'keep-line' }, st.keep),
        st.line.slice(at + st.keep.length),
      );
  }
  const s = view.status || {};
  card.launch.disabled = s.found === false || !!s.running;
  const label = s.running ? t('Dota запущена') : t('Запустить Dota');
  if (card.label.textContent !== label) card.label.textContent = label;
  // The name of the button where a narrow window shows only its icon.
  card.launch.title = label;
  card.launch.setAttribute('aria-label', label);
}

export function badgesOf(view) {
  const conflicts = view.totals?.conflicts || 0;
  const updatable = (view.mods || []).filter((m) => m.updatable).length;
  return {
    mods: conflicts ? { text: String(conflicts), cls: 'warn', tip: t('Конфликты между модами') } : null,
    settings:
      view.update?.status === 'ready'
        ? { text: '1', cls: 'accent', tip: t('Готово обновление {0}', view.update.version) }
        : null,
    wardrobe: updatable ? { text: String(updatable), cls: 'accent', tip: t('Есть обновления модов') } : null,
  };
}

function updateBadges(view) {
  const b = badgesOf(view);
  for (const id of ['mods', 'settings', 'wardrobe']) {
    const badge = navButtons.get(id)?.badge;
    if (!badge) continue;
    const v = b[id];
    badge.textContent = v ? v.text : '';
    badge.className = v ? 'nav-badge ' + v.cls : 'nav-badge';
    badge.title = v ? v.tip : '';
  }
}

// ---- look

function applyLook(settings = {}) {
  const ui = settings.ui || 'kestrow';
  const changed = root.getAttribute('data-ui') !== ui;
  root.setAttribute('data-ui', ui);
  root.setAttribute('data-wall', settings.wallpaper || 'aurora');
  root.setAttribute('data-accent', settings.accent || 'blue');
  root.classList.toggle('liquid', settings.liquid !== false);
  if (changed) {
    capsuleAt = null;
    requestAnimationFrame(() => placeCapsule(false));
  }
}

function onView(view) {
  if (!view) return;
  applyLook(view.settings || {});
  store.set(view);
  updateStatus(view);
  updateBadges(view);
}

// ---- task cards

const taskCards = new Map();

function onTasks(list) {
  list = Array.isArray(list) ? list : [];
  store.tasks = list;
  const ids = new Set(list.map((task) => task.id));
  for (const [id, c] of taskCards) {
    if (ids.has(id)) continue;
    taskCards.delete(id);
    c.el.classList.add('out');
    setTimeout(() => c.el.remove(), 250);
  }
  for (const task of list) {
    let c = taskCards.get(task.id);
    if (!c) {
      const title = h('div', { class: 'task-title' });
      const fill = h('div', { class: 'task-fill' });
      const bar = h('div', { class: 'task-bar' }, fill);
      const detail = h('div', { class: 'task-detail' });
      const cancel = h('button', { class: 'icon-btn small', type: 'button', title: t('Отменить') }, icon('x', 14));
      cancel.addEventListener('click', () => {
        cancel.disabled = true;
        detail.textContent = t('Отменяю…');
        call('cancelTask', task.id);
      });
      const el = h('div', { class: 'task-card' }, h('div', { class: 'task-head' }, title, cancel), bar, detail);
      $('tasks').appendChild(el);
      c = { el, title, bar, fill, detail, cancel };
      taskCards.set(task.id, c);
    }
    const title = String(task.title ?? '');
    if (c.title.textContent !== title) c.title.textContent = title;
    const unknown = task.progress === null || task.progress === undefined;
    c.bar.classList.toggle('indeterminate', unknown);
    c.fill.style.width = (unknown ? 0 : Math.round(task.progress * 100)) + '%';
    if (!c.cancel.disabled) {
      const d = task.detail ? String(task.detail) : t('Подготовка…');
      if (c.detail.textContent !== d) c.detail.textContent = d;
    }
  }
  for (const fn of [...taskListeners]) fn(list);
}

// ---- file drops and window buttons

let dropTarget = null;

function markDrop(el) {
  if (dropTarget && dropTarget !== el) dropTarget.classList.remove('drop');
  dropTarget = el || null;
  if (dropTarget) dropTarget.classList.add('drop');
  $('dropzone').classList.toggle('show', !dropTarget);
}

function clearDrop() {
  if (dropTarget) dropTarget.classList.remove('drop');
  dropTarget = null;
  $('dropzone').classList.remove('show');
}

function setupDrops() {
  const holder = document.querySelector('#dropzone .dropzone-icon');
  if (holder) fill(holder, icon('download', 34));
  zelv.onFileDrag({
    enter: markDrop,
    over: markDrop,
    leave: clearDrop,
    drop(paths, el) {
      clearDrop();
      if (!paths || !paths.length) return;
      if (el) {
        el.dispatchEvent(new CustomEvent('zelv-files', { detail: paths }));
        return;
      }
      if (current?.entry.id !== 'mods') navigate('mods');
      call('importPaths', paths);
    },
  });
}

function setupWindow() {
  for (const el of document.querySelectorAll('[data-win]')) {
    el.addEventListener('click', () => call('win', el.dataset.win));
  }
  const toolbar = $('toolbar');
  toolbar.addEventListener('dblclick', (e) => {
    const area = e.target.closest?.('.drag');
    if (e.target === toolbar || area === toolbar) call('win', 'maximize');
  });
  zelv.on('win', (p) => {
    if (!p) return;
    if ('maximized' in p) document.body.classList.toggle('maximized', !!p.maximized);
    if ('focused' in p) root.classList.toggle('blurred', !p.focused);
  });
}

// ---- shortcuts

function setupShortcuts() {
  window.addEventListener('keydown', (e) => {
    if (!e.ctrlKey) return;
    const key = keyName(e);
    if (key === 'f') {
      const field = document.querySelector('.search input');
      if (field) {
        e.preventDefault();
        field.focus();
        field.select();
      }
    } else if (key === 'z' && !e.shiftKey) {
      const a = document.activeElement;
      if (a && (a.closest('input, textarea') || a.isContentEditable)) return;
      if (!store.view?.undo) return;
      e.preventDefault();
      call('undo');
    }
  });
}

// ---- what's new

export async function showWhatsNew(all) {
  const list = await call('whatsNew', !!all);
  if ((!Array.isArray(list) || !list.length) && !all) return;
  const versions = Array.isArray(list) ? list : [];
  let s = null;
  const blocks = versions.map((v) =>
    h(
      'div',
      { class: 'whatsnew-version' },
      all ? h('h4', null, [v.version, v.date].filter(Boolean).join(' · ')) : null,
      h(
        'ul',
        null,
        (v.items || []).map((item) => h('li', null, item)),
      ),
    ),
  );
  s = sheet(
    [
      h(
        'div',
        { class: 'sheet-head' },
        h('div', { class: 'sheet-head-icon' }, icon('sparkles', 26)),
        h(
          'div',
          { class: 'sheet-head-text' },
          h('h2', null, all ? t('История версий') : t('Что нового в Zelvora {0}', versions[0]?.version)),
          h('div', { class: 'sheet-sub' }, all ? t('Что менялось от версии к версии') : t('Программа обновилась')),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      h('div', { class: 'whatsnew' }, blocks),
      h(
        'div',
        { class: 'actions' },
        h('button', { class: 'btn primary', type: 'button', onclick: () => s.close() }, t('Отлично')),
      ),
    ],
    { onClose: all ? undefined : () => call('markSeen') },
  );
}

// ---- automatic update of catalog mods

async function autoUpdateMods() {
  if (!store.view || !store.view.settings?.autoUpdateMods) return;
  await call('catalogLoad', false);
  const view = await call('view');
  if (!view || view.status?.running) return;
  for (const m of view.mods || []) {
    if (m.updatable) await call('updateMod', m.id);
  }
}

// Answers whether the first-start steps opened.
async function startOnboarding() {
  try {
    const mod = await import('./onboarding.js');
    return !!mod.start?.({ store, call, navigate });
  } catch {
    // no first-start steps in this build
    return false;
  }
}

// ---- start

const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

// The pages' sheets style nothing of the frame: they load beside the first view instead of holding
// the document's first layout, and the first page waits for them (a failed one counts as loaded).
function pageSheets() {
  const load = (href) =>
    new Promise((done) => {
      const link = h('link', { rel: 'stylesheet', href });
      link.addEventListener('load', done);
      link.addEventListener('error', done);
      put(document.head, link);
    });
  return Promise.all(['home.css', 'settings.css'].map(load));
}

async function start() {
  // The map is drawn only by engines that refract the glass through it (polish.css): elsewhere it
  // would cost a picture decoded at start and held for nothing.
  if (!window.CSS?.supports?.('-webkit-backdrop-filter', 'none')) {
    document.getElementById('lg-panel-map')?.setAttribute('href', lensMap(0.05, 0.035));
  }
  const sheets = pageSheets();
  buildSidebar();
  setupDrops();
  setupWindow();
  zelv.on('view', onView);
  zelv.on('tasks', onTasks);
  zelv.on('toast', (p) => p && toast(p.text, p.kind));
  zelv.on('navigate', (p) => p && navigate(p.page, p.action ?? null));
  // The first view was asked for at boot, beside the dictionary; a view the back end sent since is newer.
  const first = await firstView;
  if (!first.ok) failed(first.error);
  else if (!store.view) onView(first.value);
  await frames();
  zelv.call('rendererReady').catch(() => {});
  await sheets;
  await navigate('home');
  const onboarding = await startOnboarding();
  autoUpdateMods();
  setupShortcuts();
  // Someone taken through the first steps is new here: as on a first start, the versions up to this
  // one count as seen, and no second sheet lands on top of the first.
  if (onboarding) call('markSeen');
  else showWhatsNew(false);
}

window.addEventListener('unhandledrejection', (e) => console.error('unhandled', e.reason?.stack || e.reason));

start();
