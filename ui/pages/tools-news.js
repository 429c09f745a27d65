// "Новости": the game's Steam news, newest first, and the switch for notices of new patches.
import { h, icon, toggle, t, put, fill } from '../ui.js';
import { spinner } from './tools-parts.js';

export function newsView(body, { call, store }) {
  const notify = toggle(
    store?.view?.settings?.newsNotify !== false,
    (on) => call('updateSettings', { newsNotify: on }),
    { label: t('Уведомлять о патчах') },
  );
  const refresh = h(
    'button',
    { class: 'btn small', type: 'button', onclick: () => load(true) },
    icon('refresh', 14),
    t('Обновить'),
  );
  const list = h('div', { class: 'news-list' }, spinner());
  put(
    body,
    h(
      'div',
      { class: 'news-head' },
      h('label', { class: 'inline-switch' }, notify, h('span', null, t('Уведомлять о новых патчах Dota'))),
      h('div', { class: 'spacer' }),
      refresh,
    ),
    list,
  );
  const dateOf = (ms) =>
    new Date(ms).toLocaleDateString(document.documentElement.lang === 'en' ? 'en-GB' : 'ru-RU', {
      day: 'numeric',
      month: 'long',
      year: 'numeric',
    });

  function item(n) {
    const text = String(n.text || '');
    const meta = [n.date ? dateOf(n.date) : null, n.source || null].filter(Boolean).join(' · ');
    return h(
      'div',
      { class: 'card news-item' + (n.image ? ' with-img' : '') },
      n.image ? h('img', { class: 'news-img', src: n.image, loading: 'lazy', alt: '' }) : null,
      h(
        'div',
        { class: 'news-body' },
        h(
          'div',
          { class: 'news-meta' },
          n.patch && n.official ? h('span', { class: 'pill accent' }, t('Патч')) : null,
          n.official ? h('span', { class: 'pill' }, 'Valve') : null,
          h('span', { class: 'muted' }, meta),
        ),
        h('h3', null, n.title || ''),
        h('p', { class: 'news-text' }, text.length > 520 ? text.slice(0, 520) + '…' : text),
        h(
          'button',
          { class: 'btn small ghost', type: 'button', onclick: () => call('openExternal', n.url) },
          t('Читать в Steam'),
        ),
      ),
    );
  }

  async function load(force) {
    refresh.disabled = true;
    const a = await call('newsLoad', force).catch(() => null);
    refresh.disabled = false;
    if (!a || !a.ok) {
      fill(
        list,
        h(
          'div',
          { class: 'empty' },
          h('div', { class: 'empty-art' }, icon('globe', 28)),
          h('div', { class: 'empty-title' }, t('Новости не загрузились')),
          h('div', null, a?.error || t('Проверь интернет')),
        ),
      );
      return;
    }
    fill(list, ...(a.items || []).map(item));
  }
  load(false);
}
