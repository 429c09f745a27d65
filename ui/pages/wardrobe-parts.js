// The pieces the wardrobe's pages share: the page length of the list, safe picture sources, lazy
// pictures and the search field.
import { h, icon, debounce } from '../ui.js';

export const PAGE = 48;

// Pictures and videos come only from secure remote hosts and the program's files scheme; anything else
// in the data (plain http, data:, javascript:, relative paths) is not loaded at all.
export function safeSrc(url) {
  if (typeof url !== 'string' || !url) return null;
  try {
    const u = new URL(url);
    return u.protocol === 'https:' || u.protocol === 'zelv:' ? u.href : null;
  } catch {
    return null;
  }
}

// A lazily loaded, undraggable picture that marks `holder` loaded and removes itself when it fails.
export function picture(src, cls, holder) {
  const safe = safeSrc(src);
  if (!safe) return null;
  const img = h('img', { class: cls || null, loading: 'lazy', decoding: 'async', alt: '', draggable: 'false' });
  img.addEventListener('load', () => holder?.classList.add('loaded'));
  img.addEventListener('error', () => img.remove());
  img.src = safe;
  return img;
}

// A search field whose input is reported trimmed and lower-cased, 140 ms after the last keystroke.
export function searchField(placeholder, value, onInput) {
  const input = h('input', { type: 'text', placeholder, spellcheck: 'false' });
  input.value = value || '';
  const report = debounce(() => onInput(input.value.trim().toLowerCase()), 140);
  input.addEventListener('input', report);
  return { el: h('label', { class: 'search no-drag' }, icon('search', 15), input), input };
}
