// An item's variants as the list and the item sheet show them: the one shown (the user's pick, else an
// installed one, else the first), the buttons that pick it, and its picture or clip.
import { h, icon, put, t } from '../ui.js';
import { safeSrc, picture } from './wardrobe-parts.js';

// The user's picks live as long as the list does.
export function variantChoice(W) {
  const chosen = new Map();
  const shown = (item, installed) => {
    const vs = item.variants || [];
    const key = chosen.get(item.id);
    return vs.find((v) => v.key === key) || vs.find((v) => installed.has(v.key)) || vs[0];
  };

  function buttons(item, big, onChoose) {
    const vs = item.variants || [];
    if (vs.length < 2) return null;
    const installed = W.installed();
    const cur = shown(item, installed);
    return h(
      'div',
      { class: 'variants' + (big ? ' big' : '') },
      vs.map((v, n) => {
        const label = v.label || null;
        const b = h(
          'button',
          {
            class: 'variant' + (v === cur ? ' active' : '') + (installed.has(v.key) ? ' have' : ''),
            type: 'button',
            title: label ?? t('Вариант {0}', n + 1),
          },
          label ?? String(n + 1),
        );
        b.addEventListener('click', (e) => {
          e.stopPropagation();
          chosen.set(item.id, v.key);
          onChoose();
        });
        return b;
      }),
    );
  }

  return { shown, buttons };
}

// A card's clip plays while the pointer is over it; the sheet's plays at once.
export function media(variant, big) {
  const el = h(
    'div',
    { class: 'media' + (big ? ' big' : '') },
    h('div', { class: 'media-fallback' }, icon('image', big ? 40 : 26)),
  );
  const src = safeSrc(variant?.preview);
  if (!src) return el;
  if (variant.video) {
    const video = h('video', { muted: true, loop: true, playsinline: true, preload: 'metadata' });
    video.muted = true;
    video.addEventListener('loadeddata', () => el.classList.add('loaded'));
    video.addEventListener('error', () => video.remove());
    video.src = src;
    if (big) {
      video.autoplay = true;
      video.play?.().catch(() => {});
    } else {
      el.addEventListener('mouseenter', () => video.play?.().catch(() => {}));
      el.addEventListener('mouseleave', () => video.pause?.());
    }
    put(el, video);
  } else {
    put(el, picture(src, null, el));
  }
  return el;
}
