// Popovers: one open at a time under (or above) its anchor, in place of any open menu; closed by a
// press outside it and its anchors, by the window changing its size, and by Escape (keyboard.js).
import { h } from './dom.js';
import { closeMenu } from './menu.js';

let openPopover = null;

export function currentPopover() {
  return openPopover;
}

export function closePopover() {
  if (openPopover) {
    openPopover.remove();
    openPopover = null;
  }
}

export function popover(anchor, content, { width = 360, align = 'left' } = {}) {
  closePopover();
  closeMenu();
  const el = h(
    'div',
    { class: 'popover', style: { width: width + 'px', transformOrigin: align === 'right' ? 'top right' : 'top left' } },
    content,
  );
  document.body.appendChild(el);
  const a = anchor.getBoundingClientRect();
  const w = el.offsetWidth,
    ht = el.offsetHeight;
  let left = align === 'right' ? a.right - w : a.left;
  left = Math.max(8, Math.min(left, window.innerWidth - w - 8));
  let top = a.bottom + 8;
  if (top + ht > window.innerHeight - 8) top = Math.max(8, a.top - 8 - ht);
  el.style.left = left + 'px';
  el.style.top = top + 'px';
  openPopover = el;
  return el;
}

// Registered after the menu's own (this module imports menu.js), as they always ran.
document.addEventListener(
  'mousedown',
  (e) => {
    if (openPopover && !openPopover.contains(e.target) && !e.target.closest?.('[data-popover-anchor]')) closePopover();
  },
  true,
);
window.addEventListener('resize', closePopover);
