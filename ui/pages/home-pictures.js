// Pictures of the home page's catalog and news entries.
import { h, icon, put, fill } from '../ui.js';

// Pictures come only from addresses the content policy admits: the catalog's hosts over https and the
// program's own scheme. Anything else (plain http, data:, script addresses, relative paths) is dropped.
export function pictureUrl(value) {
  if (typeof value !== 'string' || !value) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' || url.protocol === 'zelv:' ? value : null;
  } catch {
    return null;
  }
}

// A picture that falls back to the image icon when it has no usable address or fails to load.
export function picture(cls, url) {
  const box = h('div', { class: cls });
  const fallback = () => fill(box, h('div', { class: 'home-pic-none' }, icon('image', 22)));
  const src = pictureUrl(url);
  if (!src) {
    fallback();
    return box;
  }
  const img = h('img', { loading: 'lazy', decoding: 'async', draggable: 'false', alt: '' });
  img.addEventListener('error', fallback);
  img.src = src;
  put(box, img);
  return box;
}
