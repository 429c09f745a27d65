// An icon of the set (icons.js) as an inline SVG drawn with the text's colour.
import { ICONS } from '../icons.js';

const SVG = 'http://www.w3.org/2000/svg';

export function icon(name, size = 18, cls = '') {
  const span = document.createElement('span');
  span.className = cls ? 'icon ' + cls : 'icon';
  span.setAttribute('aria-hidden', 'true');
  const svg = document.createElementNS(SVG, 'svg');
  for (const [k, v] of Object.entries({
    width: size,
    height: size,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '1.7',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  }))
    svg.setAttribute(k, v);
  for (const [tag, attrs] of ICONS[name] || []) {
    const node = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
    svg.appendChild(node);
  }
  span.appendChild(svg);
  return span;
}
