// The cards of the background tasks: one per task the back end reports, with its progress and a
// button that cancels it; the pages that follow the tasks hear of each list after the cards.
import { h, icon, t } from './ui.js';
import { store, call, taskListeners } from './app-store.js';

const taskCards = new Map();

export function onTasks(list) {
  list = Array.isArray(list) ? list : [];
  store.tasks = list;
  const ids = new Set(list.map((task) => task.id));
  for (const [id, c] of taskCards) {
    if (ids.has(id)) continue;
    taskCards.delete(id);
    c.el.classList.add('out');
    setTimeout(() => c.el.remove(), 250);
  }
  for (const task of list) {
    let c = taskCards.get(task.id);
    if (!c) {
      const title = h('div', { class: 'task-title' });
      const fill = h('div', { class: 'task-fill' });
      const bar = h('div', { class: 'task-bar' }, fill);
      const detail = h('div', { class: 'task-detail' });
      const cancel = h('button', { class: 'icon-btn small', type: 'button', title: t('Отменить') }, icon('x', 14));
      cancel.addEventListener('click', () => {
        cancel.disabled = true;
        detail.textContent = t('Отменяю…');
        call('cancelTask', task.id);
      });
      const el = h('div', { class: 'task-card' }, h('div', { class: 'task-head' }, title, cancel), bar, detail);
      document.getElementById('tasks').appendChild(el);
      c = { el, title, bar, fill, detail, cancel };
      taskCards.set(task.id, c);
    }
    const title = String(task.title ?? '');
    if (c.title.textContent !== title) c.title.textContent = title;
    const unknown = task.progress === null || task.progress === undefined;
    c.bar.classList.toggle('indeterminate', unknown);
    c.fill.style.width = (unknown ? 0 : Math.round(task.progress * 100)) + '%';
    if (!c.cancel.disabled) {
      const d = task.detail ? String(task.detail) : t('Подготовка…');
      if (c.detail.textContent !== d) c.detail.textContent = d;
    }
  }
  for (const fn of [...taskListeners]) fn(list);
}
