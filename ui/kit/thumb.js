// A mod's thumbnail: its picture over a gradient in its category's colours, with its initial until
// (or unless) the picture arrives.
import { h } from './dom.js';

const TINTS = {
  heroes: ['#ff9f0a', '#ff375f'],
  'hero-items': ['#ff9f0a', '#ffd60a'],
  herofx: ['#bf5af2', '#ff375f'],
  shaders: ['#64d2ff', '#0a84ff'],
  terrains: ['#30d158', '#0a84ff'],
  trees: ['#30d158', '#66d4cf'],
  river: ['#64d2ff', '#5e5ce6'],
  huds: ['#8e8e93', '#48484a'],
  backgrounds: ['#5e5ce6', '#bf5af2'],
  'ti-bp-effects': ['#bf5af2', '#5e5ce6'],
  announcers: ['#ff9f0a', '#ff453a'],
  music: ['#ff375f', '#bf5af2'],
  sounds: ['#ff375f', '#ff9f0a'],
  couriers: ['#ffd60a', '#ff9f0a'],
  wards: ['#66d4cf', '#30d158'],
  pack: ['#0a84ff', '#5e5ce6'],
};
const OTHER_TINT = ['#8e8e93', '#636366'];

export function tint(category) {
  return Object.hasOwn(TINTS, category) ? TINTS[category] : OTHER_TINT;
}

export function thumb(mod, size = 44) {
  const [a, b] = tint(mod?.category);
  const name = String(mod?.name ?? '').trim();
  const el = h(
    'div',
    {
      class: 'thumb',
      style: { width: size + 'px', height: size + 'px', background: `linear-gradient(135deg, ${a}, ${b})` },
    },
    h('span', { class: 'thumb-letter' }, name ? [...name][0].toUpperCase() : '?'),
  );
  if (mod?.image) {
    const img = h('img', { loading: 'lazy', alt: '', draggable: 'false' });
    img.addEventListener('load', () => el.classList.add('has-img'));
    img.addEventListener('error', () => img.remove());
    img.src = mod.image;
    el.appendChild(img);
  }
  return el;
}
