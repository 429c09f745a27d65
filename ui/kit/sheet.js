// Sheets: modal panels over the page, stacked; the topmost takes Escape and keeps the Tab key's
// focus (keyboard.js). Closing one gives the focus back to what opened it.
import { h } from './dom.js';
import { takeMenuOpener } from './menu.js';

const sheets = [];

export function sheet(content, { wide = false, narrow = false, onClose } = {}) {
  const panel = h(
    'div',
    { class: 'sheet' + (wide ? ' wide' : '') + (narrow ? ' narrow' : ''), role: 'dialog', 'aria-modal': 'true' },
    content,
  );
  const overlay = h('div', { class: 'overlay' }, panel);
  // Where the keyboard focus goes back to when the sheet closes: what had it, or the menu button
  // whose item opened the sheet.
  const active = document.activeElement;
  const menuOpener = takeMenuOpener();
  const opener = active && active !== document.body ? active : menuOpener;
  let closed = false;
  const api = {
    el: panel,
    close() {
      if (closed) return;
      closed = true;
      const i = sheets.indexOf(api);
      if (i >= 0) sheets.splice(i, 1);
      const now = document.activeElement;
      if (opener?.isConnected && (!now || now === document.body || panel.contains(now)))
        opener.focus({ preventScroll: true });
      overlay.classList.remove('show');
      overlay.classList.add('hide');
      setTimeout(() => overlay.remove(), 220);
      onClose?.();
    },
  };
  overlay.addEventListener('mousedown', (e) => {
    if (e.target === overlay) api.close();
  });
  document.body.appendChild(overlay);
  sheets.push(api);
  markScrolling(panel);
  requestAnimationFrame(() => overlay.classList.add('show'));
  return api;
}

// A sheet taller than the window scrolls, its action row staying at the bottom edge over what passes
// beneath: the class `scrolls` gives that row its face (the style sheets). It follows the window's
// size and what the sheet holds, which may grow, shrink or be drawn anew while it is open.
function markScrolling(panel) {
  const mark = () => panel.classList.toggle('scrolls', panel.scrollHeight > panel.clientHeight + 1);
  mark();
  if (!window.ResizeObserver) return;
  const sizes = new ResizeObserver(mark);
  const watch = () => {
    sizes.disconnect();
    sizes.observe(panel);
    for (const child of panel.children) sizes.observe(child);
  };
  watch();
  new MutationObserver(() => {
    watch();
    mark();
  }).observe(panel, { childList: true, subtree: true });
}

export function topSheet() {
  return sheets.at(-1) || null;
}
