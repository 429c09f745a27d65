// Menus: one open at a time, placed inside the window, closed by a press elsewhere, by the window
// losing the focus or changing its size, and by Escape (keyboard.js).
import { h } from './dom.js';
import { icon } from './icon.js';

let openMenu = null;
// The button whose menu ran the last item: a sheet that item opens gives the focus back to it, as the
// item itself is gone by then.
let menuOpener = null;

export function currentMenu() {
  return openMenu;
}

// The button of the last item run, handed once to the sheet that opens next.
export function takeMenuOpener() {
  const opener = menuOpener;
  menuOpener = null;
  return opener;
}

export function closeMenu() {
  if (openMenu) {
    openMenu.remove();
    openMenu = null;
  }
}

export function menu(x, y, items) {
  closeMenu();
  const el = h('div', { class: 'menu', role: 'menu' });
  for (const item of items) {
    if (!item) continue;
    if (item === 'sep') {
      el.appendChild(h('div', { class: 'menu-sep' }));
      continue;
    }
    el.appendChild(
      h(
        'button',
        {
          class: item.danger ? 'menu-item danger' : 'menu-item',
          role: 'menuitem',
          type: 'button',
          disabled: !!item.disabled,
          onclick: (e) => {
            e.stopPropagation();
            menuOpener = el.opener || null;
            closeMenu();
            item.onClick?.();
          },
        },
        item.icon ? icon(item.icon, 16) : h('span', { class: 'icon icon-space' }),
        h('span', { class: 'menu-label' }, item.label),
      ),
    );
  }
  document.body.appendChild(el);
  // Layout sizes: the opening animation scales the box.
  el.style.left = Math.max(8, Math.min(x, window.innerWidth - el.offsetWidth - 8)) + 'px';
  el.style.top = Math.max(8, Math.min(y, window.innerHeight - el.offsetHeight - 8)) + 'px';
  openMenu = el;
  return el;
}

export function menuFor(button, items) {
  const r = button.getBoundingClientRect();
  const el = menu(r.left, r.bottom + 6, items);
  el.opener = button;
  return el;
}

document.addEventListener(
  'mousedown',
  (e) => {
    if (openMenu && !openMenu.contains(e.target)) closeMenu();
  },
  true,
);
window.addEventListener('blur', closeMenu);
window.addEventListener('resize', closeMenu);
