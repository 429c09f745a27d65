// "Инструменты": six tools behind one segmented control — the main-menu background maker, console
// options, game texts, news, quick actions and disk space. Each tool is a module of its own
// (tools-<section>.js) whose view is built into the page's body and may answer `destroy`.
import { h, segmented, t, replayEntrance, put, fill } from '../ui.js';
import { backgroundView } from './tools-background.js';
import { consoleView } from './tools-console.js';
import { textsView } from './tools-texts.js';
import { newsView } from './tools-news.js';
import { actionsView } from './tools-actions.js';
import { diskView } from './tools-disk.js';

const VIEWS = {
  background: backgroundView,
  console: consoleView,
  texts: textsView,
  news: newsView,
  actions: actionsView,
  disk: diskView,
};
const SECTIONS = Object.keys(VIEWS);

function ensureStyles() {
  if (document.querySelector('link[data-tools-css]')) return;
  put(document.head, h('link', { rel: 'stylesheet', href: 'pages/tools.css', 'data-tools-css': '' }));
}

export function mount(ctx) {
  ensureStyles();
  const { content, toolbar } = ctx;
  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Инструменты')),
      h('div', { class: 'tb-sub' }, t('Фон меню, консоль, новости и полезные действия')),
    ),
  );
  const labels = {
    background: t('Фон меню'),
    console: t('Миникарта и консоль'),
    texts: t('Надписи'),
    news: t('Новости'),
    actions: t('Быстрые действия'),
    disk: t('Место'),
  };
  const body = h('div', { class: 'tools-body' });
  let section = null,
    tool = null;

  function show(name) {
    if (name === section) return;
    try {
      tool?.destroy?.();
    } catch (e) {
      console.error(e);
    }
    section = name;
    fill(body);
    replayEntrance(body);
    tool = VIEWS[name](body, ctx) || null;
  }

  let seg = segmented(
    SECTIONS.map((value) => ({ value, label: labels[value] })),
    'background',
    show,
  );
  put(content, h('div', { class: 'tools-nav' }, seg), body);
  show('background');

  return {
    destroy() {
      try {
        tool?.destroy?.();
      } catch (e) {
        console.error(e);
      }
      tool = null;
    },
    action(a) {
      const i = SECTIONS.indexOf(a);
      if (i < 0 || a === section) return;
      seg.querySelectorAll('.seg')[i]?.click();
    },
  };
}
