// The sidebar and the navigation: the pages' buttons with the capsule that slides to the open one,
// and the page in the content area, loaded on demand.
import { h, icon, t, replayEntrance, reducedMotion, put, fill } from './ui.js';
import { store, call, request, taskListeners } from './app-store.js';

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

let current = null; // { entry, instance }
const navButtons = new Map(); // page id -> { button, badge }
let capsuleAt = null;

// ---- sidebar

export function buildSidebar() {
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

// The open page's id, null before the first.
export function currentPage() {
  return current?.entry.id ?? null;
}

// The badge on a page's button.
export function navBadge(id) {
  return navButtons.get(id)?.badge ?? null;
}

// A new look lays the tabs out anew: the capsule goes to its tab without sliding there.
export function resetCapsule() {
  capsuleAt = null;
  requestAnimationFrame(() => placeCapsule(false));
}
