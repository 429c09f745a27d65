// The list's hero filter: a chip that shows the chosen hero (with a button that clears it) and opens a
// popover of the list's heroes, searchable by name.
import { h, icon, put, fill, popover, closePopover, t, plural, keyName } from '../ui.js';
import { picture } from './wardrobe-parts.js';

// `S.hero` is the chosen hero; `items()` the list's items before filtering; `onChange()` filters again.
export function heroPicker(W, S, { items, onChange }) {
  const el = h('button', { class: 'chip hero-pick', type: 'button', 'data-popover-anchor': '' });

  function draw() {
    el.classList.toggle('active', !!S.hero);
    if (!S.hero) {
      fill(el, icon('profiles', 14), t('Герой'), icon('chevronDown', 13));
      return;
    }
    const info = W.heroInfo(S.hero);
    const face = picture(info.image, 'hero-pick-img', null);
    const clear = h('span', { class: 'hero-clear', title: t('Сбросить героя'), role: 'button' }, icon('x', 12));
    clear.addEventListener('click', (e) => {
      e.stopPropagation();
      S.hero = null;
      draw();
      onChange();
    });
    fill(el, face, info.name, clear);
  }

  el.addEventListener('click', () => {
    const counts = new Map();
    for (const item of items()) for (const id of new Set(item.heroes || [])) counts.set(id, (counts.get(id) || 0) + 1);
    const heroes = [...counts]
      .map(([id, count]) => ({ ...W.heroInfo(id), id, count }))
      .sort((a, b) => String(a.name).localeCompare(String(b.name)));
    const choose = (id) => {
      closePopover();
      S.hero = id;
      draw();
      onChange();
      W.ctx.content.scrollTop = 0;
    };
    const { input, panel } = heroPanel(S, heroes, choose);
    popover(el, panel, { width: 520 });
    setTimeout(() => input.focus(), 30);
  });

  return { el, draw };
}

function heroPanel(S, heroes, choose) {
  const input = h('input', {
    class: 'field small pop-search',
    type: 'text',
    placeholder: t('Найти героя'),
    spellcheck: 'false',
  });
  const tiles = h('div', { class: 'hero-tiles' });
  const drawTiles = () => {
    const q = input.value.trim().toLowerCase();
    fill(
      tiles,
      heroes
        .filter((x) => String(x.name).toLowerCase().includes(q))
        .map((x) => {
          const tile = h('button', {
            class: 'hero-tile' + (S.hero === x.id ? ' active' : ''),
            type: 'button',
            title: x.name + ' — ' + plural(x.count, 'мод', 'мода', 'модов'),
            dataset: { hero: x.id },
          });
          const face = h('span', { class: 'hero-tile-img' });
          put(face, picture(x.image, null, face));
          put(
            tile,
            face,
            h('span', { class: 'hero-tile-name' }, x.name),
            h('span', { class: 'chip-count' }, String(x.count)),
          );
          tile.addEventListener('click', () => choose(x.id));
          return tile;
        }),
    );
  };
  input.addEventListener('input', drawTiles);
  input.addEventListener('keydown', (e) => {
    if (keyName(e) === 'Enter') tiles.querySelector('.hero-tile')?.click();
  });
  const all = h('button', { class: 'btn small', type: 'button', onclick: () => choose(null) }, t('Все герои'));
  drawTiles();
  return { input, panel: h('div', { class: 'hero-pop' }, h('div', { class: 'hero-pop-head' }, input, all), tiles) };
}
