// The home page's latest game news, loaded once per visit.
import { h, fmtDate, t, fill } from '../ui.js';
import { pictureUrl } from './home-pictures.js';

const NEWS_SHOWN = 3;

function newsItem(call, n) {
  const date = Number(n.date);
  const when = Number.isFinite(date) && date > 0 ? fmtDate(date, { day: 'numeric', month: 'short' }) : '';
  const from = n.patch && n.official ? t('Патч') : String(n.source ?? '');
  const image = pictureUrl(n.image);
  let img = null;
  if (image) {
    img = h('img', { class: 'home-news-img', loading: 'lazy', decoding: 'async', draggable: 'false', alt: '' });
    img.addEventListener('error', () => img.remove());
    img.src = image;
  }
  // The address goes to the back end, which opens only the addresses it allows.
  return h(
    'button',
    {
      class: 'card home-news-item',
      type: 'button',
      onclick: () => {
        if (typeof n.url === 'string' && n.url) call('openExternal', n.url);
      },
    },
    img,
    h(
      'div',
      { class: 'home-news-body' },
      h('div', { class: 'home-news-meta muted' }, [when, from].filter(Boolean).join(' · ')),
      h('b', { class: 'home-news-title' }, String(n.title ?? '')),
    ),
  );
}

// `gone`: whether the page has been left.
export function newsSection({ call, gone }) {
  const list = h('div', { class: 'home-news' }, h('div', { class: 'home-loading muted' }, t('Загружаю новости…')));

  async function load() {
    const a = await call('newsLoad', false);
    if (gone()) return;
    // An answer from the old list when fetching failed counts as not loaded.
    if (!a || !a.ok || a.offline || !Array.isArray(a.items) || !a.items.length) {
      fill(list, h('div', { class: 'home-empty muted' }, t('Новости не загрузились — проверь интернет.')));
      return;
    }
    fill(
      list,
      a.items
        .filter((n) => n && typeof n === 'object')
        .slice(0, NEWS_SHOWN)
        .map((n) => newsItem(call, n)),
    );
  }

  return { nodes: [h('div', { class: 'group-title' }, t('Новости Dota 2')), list], load };
}
