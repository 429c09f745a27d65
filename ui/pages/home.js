// "Главная": where things stand at a glance. The status panel with the launch button, four figures of
// the library, the update, favourites and help cards from every view; the newest catalog mods and the
// latest game news, loaded once per visit. Each part is a module of its own (home-*.js).
import { h, t, put } from '../ui.js';
import { statusPanel } from './home-panel.js';
import { updatesCard } from './home-updates.js';
import { favouritesCard, helpCard } from './home-cards.js';
import { newestSection } from './home-catalog.js';
import { newsSection } from './home-news.js';

export function mount(ctx) {
  const { content, toolbar, store, call, navigate } = ctx;
  let destroyed = false;
  const parts = { store, call, navigate, gone: () => destroyed };
  const panel = statusPanel(parts);
  const updates = updatesCard(parts);
  const favs = favouritesCard(parts);
  const newest = newestSection({ ...parts, answered: updates.catalogAnswered });
  const news = newsSection(parts);

  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Главная')),
      h('div', { class: 'tb-sub' }, t('Моды, игра и новое — на одном экране')),
    ),
  );
  put(
    content,
    h(
      'div',
      { class: 'home' },
      panel.el,
      h('div', { class: 'home-row' }, updates.el, favs.el, helpCard(parts)),
      newest.nodes,
      news.nodes,
    ),
  );

  function redraw(v) {
    if (!v || destroyed) return;
    panel.draw(v);
    updates.draw();
    favs.draw(v);
  }

  const unsubscribe = store.subscribe(redraw);
  redraw(store.view);
  newest.load();
  news.load();

  return {
    destroy() {
      destroyed = true;
      unsubscribe();
    },
  };
}
