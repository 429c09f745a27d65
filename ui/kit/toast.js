// Toasts: short notes in a stack at the window's edge, at most four at a time, that go by themselves
// or on a click.
import { h } from './dom.js';
import { icon } from './icon.js';

const TOAST_ICONS = { success: 'checkCircle', error: 'warning' };

// The stack is the document's own (index.html); a page without it gets one.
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
