// Escape and Tab over what lies open on the page: the menu, the popover and the sheets. One press of
// Escape closes the menu or else the topmost sheet, and then the popover, in that order.
import { keyName } from './events.js';
import { currentMenu, closeMenu } from './menu.js';
import { currentPopover, closePopover } from './popover.js';
import { topSheet } from './sheet.js';

// Escape: the open menu first, otherwise the topmost sheet; popovers close on the same press.
document.addEventListener('keydown', (e) => {
  if (keyName(e) !== 'Escape') return;
  if (currentMenu()) closeMenu();
  else topSheet()?.close();
});
document.addEventListener('keydown', (e) => {
  if (keyName(e) === 'Escape') closePopover();
});

// Tab keeps the focus inside the topmost sheet, as in a dialog: past its last control it comes back to
// the first, and from outside (the page behind) it enters the sheet. A menu or popover opened over the
// sheet keeps its own focus. With Ctrl the web view moves no focus, so neither does this.
const FOCUSABLE = 'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';
document.addEventListener('keydown', (e) => {
  const top = topSheet();
  if (keyName(e) !== 'Tab' || e.ctrlKey || e.metaKey || !top) return;
  const at = document.activeElement;
  const menuEl = currentMenu(),
    popoverEl = currentPopover();
  if ((menuEl && menuEl.contains(at)) || (popoverEl && popoverEl.contains(at))) return;
  const panel = top.el;
  const stops = [...panel.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.getClientRects().length);
  if (!stops.length) {
    e.preventDefault();
    panel.tabIndex = -1;
    panel.focus();
    return;
  }
  const first = stops[0],
    last = stops.at(-1);
  const inside = panel.contains(at);
  if (!inside || (e.shiftKey ? at === first || at === panel : at === last)) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }
});
