// The page's component kit, one module per concern in kit/: element builder, icons, thumbnails,
// formatting, switches, toasts, menus, sheets and dialogs, segmented controls, popovers. Pages import
// it from here. The look comes from the style sheets.
import './kit/keyboard.js';

export { t, plural, getLang } from './i18n.js';
export { markup, h, put, putFirst, fill } from './kit/dom.js';
export { icon } from './kit/icon.js';
export { tint, thumb } from './kit/thumb.js';
export { fmtSize, locale, fmtDate, fmtTime } from './kit/format.js';
export { reducedMotion, replayEntrance, launchOnClick } from './kit/motion.js';
export { toggle, setToggle } from './kit/switch.js';
export { toast } from './kit/toast.js';
export { closeMenu, menu, menuFor } from './kit/menu.js';
export { sheet, topSheet } from './kit/sheet.js';
export { confirmDialog, promptDialog } from './kit/dialogs.js';
export { segmented } from './kit/segmented.js';
export { closePopover, popover } from './kit/popover.js';
export { keyName, debounce } from './kit/events.js';
