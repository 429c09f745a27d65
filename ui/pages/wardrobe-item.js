// An item's sheet: the shown variant's picture or clip, what the item is, its heroes and tags, the
// variants, the action, and the way to its page or to the user's mods. One sheet at a time.
import { h, icon, put, fill, sheet, locale, t } from '../ui.js';
import { picture } from './wardrobe-parts.js';
import { media } from './wardrobe-variants.js';
import { fillAction } from './wardrobe-action.js';

const CATALOG_SITE = 'https://velquin-community.github.io/velquin/';

const TAG_LABELS = () => ({
  anime: t('аниме'),
  weapon: t('оружие'),
  effects: t('эффекты'),
  icons: t('иконки'),
  sounds: t('звуки'),
  image: t('картинка'),
  video: t('видео'),
  base: t('база'),
});
const tagLabel = (k) => {
  const labels = TAG_LABELS();
  return Object.hasOwn(labels, k) ? labels[k] : k;
};

// `onChoose(item)` follows a variant picked in the sheet.
export function itemSheet(W, { variants, onChoose }) {
  let open = null; // { item, rec, redraw, close }

  function show(item) {
    const panel = h('div', { class: 'item-sheet' });
    const rec = { slot: h('div', { class: 'sheet-action' }), sig: null, progress: null };
    let s = null;
    const close = () => s?.close();
    const state = { item, rec, redraw: draw, close };
    function draw() {
      rec.sig = null;
      rec.progress = null;
      const variant = variants.shown(item, W.installed());
      fill(
        panel,
        media(variant, true),
        h(
          'button',
          { class: 'icon-btn floating', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
        h(
          'div',
          { class: 'item-body' },
          h('h2', null, item.name),
          h('div', { class: 'muted item-meta' }, meta(W, item)),
          chips(W, item, () => s.close()),
          variants.buttons(item, true, () => onChoose(item)),
          item.priority
            ? h(
                'div',
                { class: 'note' },
                icon('layers', 14),
                t('Такие моды ставятся наверх списка — они должны перекрывать другие.'),
              )
            : null,
          h(
            'div',
            { class: 'actions' },
            sideButton(W, item, () => s.close()),
            h('div', { class: 'spacer' }),
            rec.slot,
          ),
        ),
      );
      fillAction(W, variants, rec, item, true);
    }
    draw();
    s = sheet(panel, {
      wide: true,
      onClose: () => {
        if (open === state) open = null;
      },
    });
    s.el.classList.add('flush');
    open = state;
  }

  return {
    open: show,
    // Follows the library and the running tasks.
    refresh() {
      if (open) fillAction(W, variants, open.rec, open.item, true);
    },
    // Draws the sheet again when it shows `item`, for another variant.
    redraw(item) {
      if (open && open.item.id === item.id) open.redraw();
    },
    close() {
      open?.close();
    },
  };
}

function meta(W, item) {
  return [
    W.catLabel(item.cat),
    item.group,
    item.local ? t('свой файл') : null,
    !item.local && item.date
      ? t(
          'добавлен {0}',
          new Date(item.date * 1000).toLocaleDateString(locale(), { day: 'numeric', month: 'long', year: 'numeric' }),
        )
      : null,
  ]
    .filter(Boolean)
    .join(' · ');
}

// The item's heroes (each opens the hero's list) and its tags.
function chips(W, item, close) {
  const heroes = item.heroes || [],
    tags = item.tags || [];
  if (!heroes.length && !tags.length) return null;
  return h(
    'div',
    { class: 'chips item-chips' },
    heroes.map((id) => {
      const info = W.heroInfo(id);
      const face = h('span', { class: 'chip-face' });
      put(face, picture(info.image, null, face));
      return h(
        'button',
        {
          class: 'chip static clickable',
          type: 'button',
          dataset: { hero: id },
          onclick: () => {
            close();
            W.go({ view: 'hero', hero: id });
          },
        },
        face,
        info.name,
      );
    }),
    tags.map((k) => h('span', { class: 'chip static' }, tagLabel(k))),
  );
}

// An own file leads to the user's mods; a catalog item to its section on the catalog's site.
function sideButton(W, item, close) {
  const { call, navigate } = W.ctx;
  return item.local
    ? h(
        'button',
        {
          class: 'btn',
          type: 'button',
          onclick: () => {
            close();
            navigate('mods');
          },
        },
        icon('mods', 16),
        t('Мои моды'),
      )
    : h(
        'button',
        {
          class: 'btn',
          type: 'button',
          onclick: () => call('openExternal', CATALOG_SITE + '?category=' + encodeURIComponent(item.cat)),
        },
        icon('globe', 16),
        t('На сайте'),
      );
}
