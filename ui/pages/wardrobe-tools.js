// The row of tools above the list: the hero filter (where the list has heroes to choose from), the
// ownership filter and the sort menu.
import { h, icon, segmented, popover, closePopover, t } from '../ui.js';
import { heroPicker } from './wardrobe-hero-pick.js';

// `S` holds the filter's state; `items()` the list's items before filtering; `onChange()` filters again.
export function toolsRow(W, S, { fixedCat, fixedHero, items, onChange }) {
  const heroPick =
    !fixedHero && (!fixedCat || W.heroCats().includes(fixedCat)) ? heroPicker(W, S, { items, onChange }) : null;
  const ownership = segmented(
    [
      { value: 'all', label: t('Все') },
      { value: 'owned', label: t('Скачанные') },
      { value: 'new', label: t('Новые') },
      { value: 'fav', label: t('Избранное') },
    ],
    S.owned,
    (v) => {
      S.owned = v;
      onChange();
    },
  );
  const el = h(
    'div',
    { class: 'cat-tools' },
    heroPick?.el,
    ownership,
    h('div', { class: 'spacer' }),
    sortButton(S, onChange),
  );
  return { el, drawHeroPick: () => heroPick?.draw() };
}

function sortButton(S, onChange) {
  const btn = h(
    'button',
    { class: 'icon-btn', type: 'button', title: t('Сортировка'), 'data-popover-anchor': '' },
    icon('sort', 17),
  );
  btn.addEventListener('click', () => {
    const opts = [
      ['default', t('Сначала надетые')],
      ['date', t('Сначала новые')],
      ['name', t('По названию')],
    ];
    popover(
      btn,
      h(
        'div',
        { class: 'menu-list sort-menu' },
        opts.map(([value, label]) =>
          h(
            'button',
            {
              class: 'menu-item' + (S.sort === value ? ' active' : ''),
              type: 'button',
              dataset: { sort: value },
              onclick: () => {
                closePopover();
                S.sort = value;
                onChange();
              },
            },
            S.sort === value ? icon('check', 14) : h('span', { class: 'icon-space' }),
            label,
          ),
        ),
      ),
      { width: 220, align: 'right' },
    );
  });
  return btn;
}
