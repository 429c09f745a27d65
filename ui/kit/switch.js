// The on/off switch: it squeezes while pressed and springs back a moment after.
import { h } from './dom.js';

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
