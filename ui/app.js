// The application frame: it starts the page and hands the back end's events to its parts — the view
// and the requests (app-store.js), the sidebar and navigation (app-nav.js), the status card and badges
// (app-status.js), background task cards (app-tasks.js), file drops, window buttons and shortcuts
// (app-window.js), the look from the settings (app-look.js) and what's new (app-whatsnew.js).
import { h, toast, put } from './ui.js';
import { firstView } from './first-view.js';
import { store, failed, call } from './app-store.js';
import { buildSidebar, navigate } from './app-nav.js';
import { updateStatus, updateBadges } from './app-status.js';
import { onTasks } from './app-tasks.js';
import { setupDrops, setupWindow, setupShortcuts } from './app-window.js';
import { applyLook, lensMap } from './app-look.js';
import { showWhatsNew } from './app-whatsnew.js';

export { store, taskListeners, request, call } from './app-store.js';
export { PAGES, navigate } from './app-nav.js';
export { statusOf, badgesOf } from './app-status.js';
export { lensMap } from './app-look.js';
export { showWhatsNew } from './app-whatsnew.js';

const zelv = window.zelv;

function onView(view) {
  if (!view) return;
  applyLook(view.settings || {});
  store.set(view);
  updateStatus(view);
  updateBadges(view);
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
