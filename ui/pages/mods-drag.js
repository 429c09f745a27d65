// Dragging a mods row by its grip: the row follows the pointer, the others make room, the page
// scrolls near its edges; on release the row stays where it was dropped.
import { toast, t } from '../ui.js';

// `list`: the rows' holder; `content`: the scrolling page. `on.start()` when the drag begins,
// `on.drop(ids)` with the new order when the row moved, `on.end()` after either.
export function dragRow(e, rec, { list, content }, on) {
  if (list.classList.contains('no-reorder')) {
    toast(t('Чтобы менять порядок, выбери фильтр «Все» и очисти поиск'), 'info');
    return;
  }
  if (e.button !== 0) return;
  e.preventDefault();
  const els = [...list.children];
  const from = els.indexOf(rec.el);
  if (from < 0) return;
  const boxes = els.map((el) => el.getBoundingClientRect());
  const height = boxes[from].height;
  const startY = e.clientY;
  const startScroll = content.scrollTop;
  const startCentre = boxes[from].top + height / 2;
  let pointerY = e.clientY;
  let to = from;
  let frame = 0;
  on.start();
  rec.el.classList.add('dragging');
  list.classList.add('sorting');
  try {
    rec.el.setPointerCapture(e.pointerId);
  } catch {
    /* the pointer may be gone already */
  }

  const layout = () => {
    const offset = pointerY - startY + (content.scrollTop - startScroll);
    rec.el.style.transform = `translateY(${offset}px)`;
    const centre = startCentre + offset;
    to = from;
    boxes.forEach((b, i) => {
      const mid = b.top + b.height / 2;
      if (i < from && centre < mid) to = Math.min(to, i);
      if (i > from && centre > mid) to = Math.max(to, i);
    });
    els.forEach((el, i) => {
      if (i === from) return;
      let shift = 0;
      if (from < to && i > from && i <= to) shift = -height;
      if (from > to && i >= to && i < from) shift = height;
      el.style.transform = shift ? `translateY(${shift}px)` : '';
    });
  };
  const tick = () => {
    const box = content.getBoundingClientRect();
    const EDGE = 56;
    let dy = 0;
    if (pointerY < box.top + EDGE) dy = -Math.ceil((box.top + EDGE - pointerY) / 6);
    else if (pointerY > box.bottom - EDGE) dy = Math.ceil((pointerY - (box.bottom - EDGE)) / 6);
    if (dy) {
      const before = content.scrollTop;
      content.scrollTop += dy;
      if (content.scrollTop !== before) layout();
    }
    frame = requestAnimationFrame(tick);
  };
  const onMove = (ev) => {
    pointerY = ev.clientY;
    layout();
  };
  const onUp = () => {
    cancelAnimationFrame(frame);
    rec.el.removeEventListener('pointermove', onMove);
    rec.el.removeEventListener('pointerup', onUp);
    rec.el.removeEventListener('pointercancel', onUp);
    list.classList.add('no-anim');
    requestAnimationFrame(() => list.classList.remove('no-anim'));
    for (const el of els) el.style.transform = '';
    rec.el.classList.remove('dragging');
    list.classList.remove('sorting');
    if (to !== from) {
      const ids = els.map((el) => el.dataset.id);
      const [id] = ids.splice(from, 1);
      ids.splice(to, 0, id);
      if (to > from) els[to].after(rec.el);
      else els[to].before(rec.el);
      on.drop(ids);
    }
    on.end();
  };
  rec.el.addEventListener('pointermove', onMove);
  rec.el.addEventListener('pointerup', onUp);
  rec.el.addEventListener('pointercancel', onUp);
  frame = requestAnimationFrame(tick);
}
