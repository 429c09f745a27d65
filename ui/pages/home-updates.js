// The home page's card of mod updates: how many can be updated and "Обновить все", or whether the
// catalog says they are fresh.
import { h, icon, t, plural, fill } from '../ui.js';

// `gone`: whether the page has been left.
export function updatesCard({ store, call, gone }) {
  const el = h('div', { class: 'card home-card home-updates' });
  let updating = false;
  // Whether the catalog answered for this visit: 'loading', 'ok', or 'down' (no answer, not ok, or
  // only the saved copy). Without it nothing can be said about mods being up to date.
  let catalog = 'loading';

  function draw() {
    const v = store.view || {};
    const list = (v.mods || []).filter((m) => m.updatable);
    const head = h('div', { class: 'home-card-head' }, icon('update', 18), h('h3', null, t('Обновления модов')));
    if (!list.length) {
      const [line, pill] =
        catalog === 'ok'
          ? [t('Все моды из каталога свежие.'), h('span', { class: 'pill ok' }, icon('check', 12), t('Актуально'))]
          : catalog === 'loading'
            ? [t('Загружаю каталог…'), null]
            : [
                t('Каталог сейчас недоступен.'),
                h('span', { class: 'pill warn' }, icon('globe', 12), t('Нет связи с каталогом')),
              ];
      fill(el, head, h('p', { class: 'home-card-line' }, line), h('div', { class: 'home-card-actions' }, pill));
      return;
    }
    const names =
      list
        .slice(0, 3)
        .map((m) => String(m.name ?? ''))
        .join(', ') + (list.length > 3 ? '…' : '');
    const all = h(
      'button',
      { class: 'btn primary', type: 'button', disabled: updating, onclick: updateAll },
      icon('sparkles', 16),
      updating ? t('Обновляю…') : t('Обновить все'),
    );
    fill(
      el,
      head,
      h(
        'p',
        { class: 'home-card-line' },
        plural(list.length, 'мод можно обновить', 'мода можно обновить', 'модов можно обновить') + ': ' + names,
      ),
      h('div', { class: 'home-card-actions' }, all),
    );
  }

  // One mod after another; leaving the page stops the run after the mod being updated.
  async function updateAll() {
    const list = (store.view?.mods || []).filter((m) => m.updatable);
    if (!list.length || updating) return;
    updating = true;
    draw();
    try {
      for (const m of list) {
        if (gone()) break;
        await call('updateMod', m.id);
      }
    } finally {
      updating = false;
      if (!gone()) draw();
    }
  }

  // What the catalog's answer of this visit was: 'ok' or 'down'.
  const catalogAnswered = (state) => {
    catalog = state;
    draw();
  };

  return { el, draw, catalogAnswered };
}
