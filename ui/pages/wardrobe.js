// "Гардероб": the user's mods and the community catalog as one collection, by section and by hero,
// with favourites and the random look. This module mounts the page and routes between its views: the
// section tiles (wardrobe-home.js), the heroes grid (wardrobe-heroes.js) and the list of one section,
// one hero or everything (wardrobe-browser.js). The data they share lives in wardrobe-model.js.
import { h, icon, put, fill, closePopover, replayEntrance, t } from '../ui.js';
import { wardrobeModel } from './wardrobe-model.js';
import { homeView } from './wardrobe-home.js';
import { heroesView } from './wardrobe-heroes.js';
import { browserView } from './wardrobe-browser.js';

function ensureStyles() {
  if (document.querySelector('link[data-wardrobe-css]')) return;
  put(document.head, h('link', { rel: 'stylesheet', href: 'pages/wardrobe.css', 'data-wardrobe-css': '' }));
}

export function mount(ctx) {
  ensureStyles();
  const W = wardrobeModel(ctx);
  router(W);
  W.go({ view: 'home' }, false);

  return {
    destroy() {
      W.destroyed = true;
      try {
        W.current?.destroy?.();
      } catch (e) {
        console.error(e);
      }
      closePopover();
    },
    action(a) {
      if (typeof a !== 'string') return;
      const i = a.indexOf('=');
      const name = i < 0 ? a : a.slice(0, i),
        arg = i < 0 ? '' : a.slice(i + 1);
      if (name === 'home') W.go({ view: 'home' }, false);
      else if (name === 'heroes') W.go({ view: 'heroes' });
      else if (name === 'all') W.go({ view: 'all' });
      else if (name === 'fav') W.go({ view: 'all', owned: 'fav' });
      else if (name === 'cat' && arg) W.go({ view: 'cat', cat: arg });
      else if (name === 'hero' && arg) W.go({ view: 'hero', hero: arg });
    },
  };
}

// One view at a time in the page's content and toolbar, with a history for the back button.
function router(W) {
  const { content, toolbar } = W.ctx;
  W.go = (next, push = true) => {
    try {
      W.current?.destroy?.();
    } catch (e) {
      console.error(e);
    }
    W.current = null;
    closePopover();
    if (push) W.history.push(W.route);
    W.route = next;
    fill(toolbar);
    fill(content);
    content.scrollTop = 0;
    replayEntrance(content);
    if (next.view === 'home') W.current = homeView(W);
    else if (next.view === 'heroes') W.current = heroesView(W);
    else W.current = browserView(W);
  };
  W.back = () => W.go(W.history.pop() || { view: 'home' }, false);
  W.isRoute = (r) => W.route === r && !W.destroyed;

  // The toolbar's title block and actions; answers the subtitle element (its `heading` is the title's).
  W.titleBar = ({ title, backName, actions = [], before = null }) => {
    const sub = h('div', { class: 'tb-sub' });
    const heading = h('h1', { class: 'page-title' }, title);
    const backBtn = backName
      ? h(
          'button',
          { class: 'back-btn no-drag', type: 'button', title: t('Назад'), onclick: () => W.back() },
          icon('chevronLeft', 18),
          backName,
        )
      : null;
    put(
      toolbar,
      h('div', { class: 'tb-title wr-title' }, backBtn, h('div', { class: 'wr-title-row' }, before, heading), sub),
      h('div', { class: 'spacer' }),
      h('div', { class: 'tb-actions' }, actions),
    );
    sub.heading = heading;
    return sub;
  };
}
