// The segmented control: a row of choices whose thumb slides, stretching, to the one picked.
import { h } from './dom.js';
import { reducedMotion } from './motion.js';

export function segmented(options, value, onChange) {
  const thumbEl = h('span', { class: 'seg-thumb' });
  const el = h('div', { class: 'segmented', role: 'tablist' }, thumbEl);
  let last = null;
  const place = (animate) => {
    const active = el.querySelector('.seg.active');
    if (!active || !active.offsetWidth) return;
    const x = active.offsetLeft - 3,
      w = active.offsetWidth;
    if (animate && last && !reducedMotion() && thumbEl.animate) {
      const d = Math.abs(x - last.x);
      const mid = (last.x + x) / 2 - 0.06 * d;
      thumbEl.animate(
        [
          { transform: `translateX(${last.x}px)`, width: last.w + 'px', height: '28px', top: '3px' },
          {
            transform: `translateX(${mid}px)`,
            width: Math.max(last.w, w) + 0.25 * d + 'px',
            height: '24px',
            top: '5px',
            offset: 0.45,
          },
          { transform: `translateX(${x}px)`, width: w + 'px', height: '30px', top: '2px', offset: 0.8 },
          { transform: `translateX(${x}px)`, width: w + 'px', height: '28px', top: '3px' },
        ],
        { duration: 560, easing: 'cubic-bezier(.3, 1.05, .45, 1)' },
      );
    }
    thumbEl.style.transform = `translateX(${x}px)`;
    thumbEl.style.width = w + 'px';
    last = { x, w };
  };
  for (const o of options) {
    const b = h('button', { class: o.value === value ? 'seg active' : 'seg', role: 'tab', type: 'button' }, o.label);
    b.addEventListener('click', () => {
      if (b.classList.contains('active')) return;
      for (const s of el.querySelectorAll('.seg')) s.classList.toggle('active', s === b);
      place(true);
      onChange?.(o.value);
    });
    el.appendChild(b);
  }
  requestAnimationFrame(() => place(false));
  if (window.ResizeObserver) new ResizeObserver(() => place(false)).observe(el);
  return el;
}
