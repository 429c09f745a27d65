// The list's category chips: everything, the sections with the most items, and the others in a
// popover. Hidden in the list of one section.
import { h, icon, fill, popover, closePopover, t } from '../ui.js';

// `S.cat` is the chosen section; `items()` the list's items before filtering; `onChange()` filters again.
export function catBar(W, S, { fixedCat, fixedHero, items, onChange }) {
  const el = h('div', { class: 'cat-bar' });
  const choose = (key) => {
    S.cat = key;
    draw();
    onChange();
  };

  function draw() {
    el.hidden = !!fixedCat;
    if (fixedCat) return;
    const counts = new Map();
    const all = items();
    for (const i of all) counts.set(i.cat, (counts.get(i.cat) || 0) + 1);
    const ordered = [...counts].sort((a, b) => b[1] - a[1]);
    const limit = fixedHero ? 6 : 5;
    const top = ordered.slice(0, limit);
    if (S.cat !== 'all' && !top.some(([c]) => c === S.cat)) top.push([S.cat, counts.get(S.cat) || 0]);
    const chip = (key, label, count) =>
      h(
        'button',
        {
          class: 'chip' + (S.cat === key ? ' active' : ''),
          type: 'button',
          dataset: { cat: key },
          onclick: () => choose(key),
        },
        label,
        h('span', { class: 'chip-count' }, String(count)),
      );
    const chips = [chip('all', t('Все'), all.length), ...top.map(([c, n]) => chip(c, W.catLabel(c), n))];
    if (ordered.length > limit) chips.push(moreChip(W, S, ordered, limit, choose));
    fill(el, chips);
  }

  return { el, draw };
}

// The sections beyond the first ones, by name, in a popover.
function moreChip(W, S, ordered, limit, choose) {
  const more = h(
    'button',
    { class: 'chip ghost', type: 'button', 'data-popover-anchor': '' },
    t('Ещё'),
    h('span', { class: 'chip-count' }, String(ordered.length - limit)),
    icon('chevronDown', 13),
  );
  more.addEventListener('click', () => {
    const list = [...ordered].sort((a, b) => W.catLabel(a[0]).localeCompare(W.catLabel(b[0])));
    popover(
      more,
      h(
        'div',
        { class: 'cat-pop' },
        h('div', { class: 'group-title' }, t('Категории')),
        h(
          'div',
          { class: 'chips' },
          list.map(([c, n]) =>
            h(
              'button',
              {
                class: 'chip' + (S.cat === c ? ' active' : ''),
                type: 'button',
                dataset: { cat: c },
                onclick: () => {
                  closePopover();
                  choose(c);
                },
              },
              W.catLabel(c),
              h('span', { class: 'chip-count' }, String(n)),
            ),
          ),
        ),
      ),
      { width: 440 },
    );
  });
  return more;
}
