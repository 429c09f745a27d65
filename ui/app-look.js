// The look from the settings (interface, wallpaper, accent, glass) and the lens map that refracts
// the glass.
import { resetCapsule } from './app-nav.js';

const root = document.documentElement;

// The lens map of the glass refraction.
export function lensMap(ex, ey) {
  const f = (x) => x.toFixed(3);
  const stops = (e, colours) =>
    [
      [0, colours[0]],
      [f(e * 0.45), colours[1]],
      [String(e), colours[2]],
      [f(1 - e), colours[3]],
      [f(1 - e * 0.45), colours[4]],
      [1, colours[5]],
    ]
      .map(([o, c]) => `<stop offset="${o}" stop-color="${c}"/>`)
      .join('');
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256" preserveAspectRatio="none">' +
    '<defs><linearGradient id="r" x1="0" y1="0" x2="1" y2="0">' +
    stops(ex, ['#ff0000', '#c00000', '#800000', '#800000', '#400000', '#000000']) +
    '</linearGradient><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">' +
    stops(ey, ['#00ff00', '#00c000', '#008000', '#008000', '#004000', '#000000']) +
    '</linearGradient></defs><rect width="256" height="256" fill="url(#r)"/>' +
    '<rect width="256" height="256" fill="url(#g)" style="mix-blend-mode:screen"/></svg>';
  return 'data:image/svg+xml,' + encodeURIComponent(svg);
}

export function applyLook(settings = {}) {
  const ui = settings.ui || 'kestrow';
  const changed = root.getAttribute('data-ui') !== ui;
  root.setAttribute('data-ui', ui);
  root.setAttribute('data-wall', settings.wallpaper || 'aurora');
  root.setAttribute('data-accent', settings.accent || 'blue');
  root.classList.toggle('liquid', settings.liquid !== false);
  if (changed) resetCapsule();
}
