// The list's grid of cards, drawn a page at a time while the user scrolls. Each card shows the shown
// variant's picture, the worn or owned badge, the favourite's heart, the variants and the action.
import { h, icon, put, fill, t, keyName } from '../ui.js';
import { PAGE } from './wardrobe-parts.js';
import { media } from './wardrobe-variants.js';
import { fillAction } from './wardrobe-action.js';

// `onOpen(item)` opens an item's sheet; `onChoose(item)` follows a variant picked on a card.
export function cardGrid(W, { variants, fixedCat, onOpen, onChoose }) {
  const el = h('div', { class: 'grid' });
  const cards = new Map(); // item id -> { el, item, slot, badge, sig, progress, look }
  let list = [];
  let shown = 0;

  function buildCard(item, installed) {
    const card = h('div', { class: 'ccard', tabindex: '0', dataset: { id: item.id } });
    const badge = h('div', { class: 'ccard-badge-slot' });
    const slot = h('div', { class: 'ccard-actions' });
    const rec = { el: card, item, slot, badge, sig: null, progress: null, look: null };
    let fav = null;
    if (!item.local) {
      const on = W.favorites().has(item.id);
      fav = h(
        'button',
        {
          class: 'fav-btn' + (on ? ' on' : ''),
          type: 'button',
          title: on ? t('Убрать из избранного') : t('В избранное'),
        },
        icon('heart', 16),
      );
      fav.addEventListener('click', (e) => {
        e.stopPropagation();
        W.toggleFav(item, fav);
      });
    }
    const subParts = [fixedCat ? null : W.catLabel(item.cat), item.group, item.local ? t('свой файл') : null].filter(
      Boolean,
    );
    put(
      card,
      media(variants.shown(item, installed), false),
      badge,
      fav,
      h(
        'div',
        { class: 'ccard-body' },
        h('div', { class: 'ccard-title', title: item.name }, item.name),
        subParts.length ? h('div', { class: 'ccard-sub' }, subParts.join(' · ')) : null,
        variants.buttons(item, false, () => onChoose(item)),
        slot,
      ),
    );
    card.addEventListener('click', () => onOpen(item));
    card.addEventListener('keydown', (e) => {
      if (keyName(e) === 'Enter' && e.target === card) onOpen(item);
    });
    applyLook(rec, fillAction(W, variants, rec, item, false));
    cards.set(item.id, rec);
    return card;
  }

  function more() {
    if (shown >= list.length) return;
    const next = list.slice(shown, shown + PAGE);
    shown += next.length;
    const installed = W.installed();
    put(
      el,
      next.map((item) => buildCard(item, installed)),
    );
  }

  return {
    el,
    // Shows `items` from the top: the first page now, the next ones through `more`.
    show(items) {
      list = items;
      fill(el);
      cards.clear();
      shown = 0;
      more();
    },
    more,
    // Follows the library and the running tasks on every card drawn.
    refresh() {
      for (const rec of cards.values()) applyLook(rec, fillAction(W, variants, rec, rec.item, false));
    },
    // Draws an item's card again, for another variant.
    rebuild(item) {
      const rec = cards.get(item.id);
      if (rec) rec.el.replaceWith(buildCard(item, W.installed()));
    },
  };
}

// Badge and classes follow the state; during a task the look stays as it was.
function applyLook(rec, st) {
  if (st.state === 'task') return;
  const look = st.state + (st.mod ? (st.mod.enabled ? ':on' : ':off') : '');
  if (look === rec.look) return;
  rec.look = look;
  const worn = st.state === 'worn' || (st.state === 'update' && st.mod.enabled);
  const owned = st.state === 'owned' || (st.state === 'update' && !st.mod.enabled);
  rec.el.classList.toggle('is-worn', worn);
  rec.el.classList.toggle('is-owned', st.state === 'owned');
  fill(
    rec.badge,
    worn
      ? h('span', { class: 'ccard-badge worn' }, icon('check', 11), t('Надето'))
      : owned
        ? h('span', { class: 'ccard-badge owned' }, icon('download', 11), t('Скачано'))
        : null,
  );
}
