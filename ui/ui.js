// The page's component kit: element builder, icons, thumbnails, formatting, switches, toasts, menus,
// sheets and dialogs, segmented controls, popovers. The look comes from the style sheets.
import { t, plural, getLang } from './i18n.js';
import { ICONS } from './icons.js';

export { t, plural };

// Markup the program writes itself. `h` takes inner markup only in this form, made from a template
// without substitutions, so that a value from data can never be parsed as markup.
const MARKUP = Symbol('markup');
export function markup(strings, ...values) {
  if (values.length || !Array.isArray(strings?.raw)) throw new TypeError('markup takes constant text only');
  return { [MARKUP]: strings.join('') };
}

export function h(tag, props, ...children) {
  const el = document.createElement(tag);
  if (props) {
    for (const [k, v] of Object.entries(props)) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') el.className = v;
      else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
      else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2).toLowerCase(), v);
      else if (k === 'html') {
        if (!v || typeof v[MARKUP] !== 'string') throw new TypeError("html takes the program's own markup only");
        el.innerHTML = v[MARKUP];
      } else if (k === 'dataset') Object.assign(el.dataset, v);
      else if (v === true) el.setAttribute(k, '');
      else el.setAttribute(k, v);
    }
  }
  appendChildren(el, children);
  return el;
}

// Children for an element already made, with h's rules: holes ("cond ? node : null") are skipped,
// arrays are flattened, other values become text. Use these rather than the DOM's own
// append/prepend/replaceChildren, which would write a hole out as "null".
export function put(el, ...children) {
  appendChildren(el, children);
  return el;
}

export function putFirst(el, ...children) {
  const box = document.createDocumentFragment();
  appendChildren(box, children);
  el.insertBefore(box, el.firstChild);
  return el;
}

export function fill(el, ...children) {
  el.textContent = '';
  appendChildren(el, children);
  return el;
}

function appendChildren(el, children) {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    if (Array.isArray(c)) appendChildren(el, c);
    else if (c instanceof Node) el.appendChild(c);
    else el.appendChild(document.createTextNode(String(c)));
  }
}

const SVG = 'http://www.w3.org/2000/svg';

export function icon(name, size = 18, cls = '') {
  const span = document.createElement('span');
  span.className = cls ? 'icon ' + cls : 'icon';
  span.setAttribute('aria-hidden', 'true');
  const svg = document.createElementNS(SVG, 'svg');
  for (const [k, v] of Object.entries({
    width: size,
    height: size,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '1.7',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  }))
    svg.setAttribute(k, v);
  for (const [tag, attrs] of ICONS[name] || []) {
    const node = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
    svg.appendChild(node);
  }
  span.appendChild(svg);
  return span;
}

const TINTS = {
  heroes: ['#ff9f0a', '#ff375f'],
  'hero-items': ['#ff9f0a', '#ffd60a'],
  herofx: ['#bf5af2', '#ff375f'],
  shaders: ['#64d2ff', '#0a84ff'],
  terrains: ['#30d158', '#0a84ff'],
  trees: ['#30d158', '#66d4cf'],
  river: ['#64d2ff', '#5e5ce6'],
  huds: ['#8e8e93', '#48484a'],
  backgrounds: ['#5e5ce6', '#bf5af2'],
  'ti-bp-effects': ['#bf5af2', '#5e5ce6'],
  announcers: ['#ff9f0a', '#ff453a'],
  music: ['#ff375f', '#bf5af2'],
  sounds: ['#ff375f', '#ff9f0a'],
  couriers: ['#ffd60a', '#ff9f0a'],
  wards: ['#66d4cf', '#30d158'],
  pack: ['#0a84ff', '#5e5ce6'],
};
const OTHER_TINT = ['#8e8e93', '#636366'];

export function tint(category) {
  return Object.hasOwn(TINTS, category) ? TINTS[category] : OTHER_TINT;
}

export function thumb(mod, size = 44) {
  const [a, b] = tint(mod?.category);
  const name = String(mod?.name ?? '').trim();
  const el = h(
    'div',
    {
      class: 'thumb',
      style: { width: size + 'px', height: size + 'px', background: `linear-gradient(135deg, ${a}, ${b})` },
    },
    h('span', { class: 'thumb-letter' }, name ? [...name][0].toUpperCase() : '?'),
  );
  if (mod?.image) {
    const img = h('img', { loading: 'lazy', alt: '', draggable: 'false' });
    img.addEventListener('load', () => el.classList.add('has-img'));
    img.addEventListener('error', () => img.remove());
    img.src = mod.image;
    el.appendChild(img);
  }
  return el;
}

export function fmtSize(n) {
  if (!n) return t('{0} Б', 0);
  const K = 1024;
  if (n < K) return t('{0} Б', n);
  if (n < K * K) return t('{0} КБ', Math.round(n / K));
  if (n < K * K * K) return t('{0} МБ', (n / K / K).toFixed(n < 10 * K * K ? 1 : 0));
  return t('{0} ГБ', (n / K / K / K).toFixed(2));
}

// Dates and times follow the interface language.
export function locale() {
  return document.documentElement.lang === 'en' ? 'en-GB' : 'ru-RU';
}

export function fmtDate(ms, opts = { day: 'numeric', month: 'short', year: 'numeric' }) {
  return new Date(ms).toLocaleDateString(locale(), opts);
}

export function fmtTime(ms) {
  return new Date(ms).toLocaleTimeString(locale(), { hour: '2-digit', minute: '2-digit' });
}

// The launch button's click: a pulse while the request runs and a while after its answer, whatever
// it is, since the game takes a moment to show.
export function launchOnClick(button, launch) {
  button.addEventListener('click', async () => {
    button.classList.add('busy');
    await launch();
    setTimeout(() => button.classList.remove('busy'), 1200);
  });
  return button;
}

export function toggle(on, onChange, { disabled = false, label = '' } = {}) {
  const el = h(
    'button',
    {
      class: on ? 'switch on' : 'switch',
      role: 'switch',
      'aria-checked': on ? 'true' : 'false',
      'aria-label': label,
      type: 'button',
      disabled,
    },
    h('span', { class: 'knob' }),
  );
  let releaseTimer = null;
  const press = () => {
    clearTimeout(releaseTimer);
    el.classList.add('pressing');
  };
  const release = () => {
    clearTimeout(releaseTimer);
    releaseTimer = setTimeout(() => el.classList.remove('pressing'), 140);
  };
  el.addEventListener('pointerdown', press);
  for (const ev of ['pointerup', 'pointerleave', 'pointercancel']) el.addEventListener(ev, release);
  el.addEventListener('click', (e) => {
    e.stopPropagation();
    if (el.disabled) return;
    const next = !el.classList.contains('on');
    setToggle(el, next);
    onChange?.(next, el);
  });
  return el;
}

export function setToggle(el, on) {
  el.classList.toggle('on', !!on);
  el.setAttribute('aria-checked', on ? 'true' : 'false');
}

// ---- toasts

const TOAST_ICONS = { success: 'checkCircle', error: 'warning' };

function toastStack() {
  let stack = document.getElementById('toasts');
  if (!stack) {
    stack = h('div', { class: 'toasts', id: 'toasts', 'aria-live': 'polite' });
    document.body.appendChild(stack);
  }
  return stack;
}

export function toast(text, kind = 'info') {
  const stack = toastStack();
  const el = h(
    'div',
    { class: `toast ${kind}`, role: 'status' },
    icon(TOAST_ICONS[kind] || 'info', 18),
    h('span', { class: 'toast-text' }, text),
  );
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    el.classList.add('out');
    setTimeout(() => el.remove(), 250);
  };
  el.addEventListener('click', close);
  stack.appendChild(el);
  const live = () => [...stack.children].filter((c) => c.classList.contains('toast') && !c.classList.contains('out'));
  while (live().length > 4) live()[0].remove();
  setTimeout(close, kind === 'error' ? 7000 : 3800);
  return el;
}

// ---- menus

let openMenu = null;
// The button whose menu ran the last item: a sheet that item opens gives the focus back to it, as the
// item itself is gone by then.
let menuOpener = null;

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

// ---- sheets and dialogs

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
  const opener = active && active !== document.body ? active : menuOpener;
  menuOpener = null;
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

export function confirmDialog({ title, text, ok = 'OK', danger = false } = {}) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (v) => {
      if (!settled) {
        settled = true;
        resolve(v);
      }
    };
    const okBtn = h(
      'button',
      {
        class: danger ? 'btn danger' : 'btn primary',
        type: 'button',
        onclick: () => {
          settle(true);
          s.close();
        },
      },
      ok,
    );
    const s = sheet(
      h(
        'div',
        { class: 'alert' },
        h('div', { class: danger ? 'alert-icon danger' : 'alert-icon' }, icon(danger ? 'warning' : 'info', 26)),
        h('h3', null, title),
        text ? h('p', null, text) : null,
        h(
          'div',
          { class: 'actions' },
          h(
            'button',
            {
              class: 'btn',
              type: 'button',
              onclick: () => {
                settle(false);
                s.close();
              },
            },
            t('Отмена'),
          ),
          okBtn,
        ),
      ),
      { narrow: true, onClose: () => settle(false) },
    );
    setTimeout(() => okBtn.focus(), 50);
  });
}

// `allowEmpty`: an empty entry is an answer (a field that resets to a default), not a mistake.
export function promptDialog({
  title,
  text,
  value = '',
  placeholder = '',
  ok = t('Готово'),
  extra,
  allowEmpty = false,
} = {}) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (v) => {
      if (!settled) {
        settled = true;
        resolve(v);
      }
    };
    const field = h('input', { class: 'field', type: 'text', spellcheck: 'false', placeholder });
    field.value = value;
    let shakeTimer = null;
    const submit = () => {
      const v = field.value.trim();
      if (!v && !allowEmpty) {
        field.focus();
        clearTimeout(shakeTimer);
        field.classList.remove('shake');
        void field.offsetWidth;
        field.classList.add('shake');
        shakeTimer = setTimeout(() => field.classList.remove('shake'), 400);
        return;
      }
      settle({ value: v, extra: extra ? extra.get() : null });
      s.close();
    };
    field.addEventListener('keydown', (e) => {
      if (keyName(e) === 'Enter') {
        e.preventDefault();
        submit();
      }
    });
    const s = sheet(
      h(
        'div',
        { class: 'alert' },
        h('h3', null, title),
        text ? h('p', null, text) : null,
        field,
        extra ? extra.el : null,
        h(
          'div',
          { class: 'actions' },
          h(
            'button',
            {
              class: 'btn',
              type: 'button',
              onclick: () => {
                settle(null);
                s.close();
              },
            },
            t('Отмена'),
          ),
          h('button', { class: 'btn primary', type: 'button', onclick: submit }, ok),
        ),
      ),
      { narrow: true, onClose: () => settle(null) },
    );
    setTimeout(() => {
      field.focus();
      field.select();
    }, 50);
  });
}

// ---- segmented control

const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;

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

// Plays an element's entrance animation again: the class goes, a layout is forced, the class comes back.
export function replayEntrance(el) {
  el.classList.remove('page-in');
  void el.offsetWidth;
  el.classList.add('page-in');
}

export function debounce(fn, ms) {
  let timer = null;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), ms);
  };
}

// ---- popovers

let openPopover = null;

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

document.addEventListener(
  'mousedown',
  (e) => {
    if (openPopover && !openPopover.contains(e.target) && !e.target.closest?.('[data-popover-anchor]')) closePopover();
  },
  true,
);
window.addEventListener('resize', closePopover);

// Which key a key event is for, by the key's name ("Tab", "Escape", "ArrowUp", " ") or, for a
// letter or digit, the Latin character in lower case: the key, not what it types. WebKitGTK names
// Shift+Tab "Unidentified" (its code is still "Tab"), and a non-Latin layout names a letter by its
// own character (Ctrl+F on the Russian layout is "а"); the key's place then tells which it is, as
// shortcuts in the desktop's own programs go by.
export function keyName(e) {
  const k = typeof e.key === 'string' && e.key !== 'Unidentified' ? e.key : '';
  if (/^[\x20-\x7e]$/.test(k)) return k.toLowerCase();
  if (k.length > 1) return k;
  const c = typeof e.code === 'string' ? e.code : '';
  const place = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(c);
  if (place) return (place[1] || place[2]).toLowerCase();
  // Another script's character on a key that is neither letter nor digit stays itself. An unnamed key
  // goes by its place, whose name is the key's own but for the space bar and the keypad's Enter.
  if (k) return k;
  if (c === 'Space') return ' ';
  return c === 'NumpadEnter' ? 'Enter' : c || 'Unidentified';
}

// Escape: the open menu first, otherwise the topmost sheet; popovers close on the same press.
document.addEventListener('keydown', (e) => {
  if (keyName(e) !== 'Escape') return;
  if (openMenu) closeMenu();
  else if (sheets.length) sheets.at(-1).close();
});
document.addEventListener('keydown', (e) => {
  if (keyName(e) === 'Escape') closePopover();
});

// Tab keeps the focus inside the topmost sheet, as in a dialog: past its last control it comes back to
// the first, and from outside (the page behind) it enters the sheet. A menu or popover opened over the
// sheet keeps its own focus. With Ctrl the web view moves no focus, so neither does this.
const FOCUSABLE = 'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';
document.addEventListener('keydown', (e) => {
  if (keyName(e) !== 'Tab' || e.ctrlKey || e.metaKey || !sheets.length) return;
  const at = document.activeElement;
  if ((openMenu && openMenu.contains(at)) || (openPopover && openPopover.contains(at))) return;
  const panel = sheets.at(-1).el;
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

export { getLang };
