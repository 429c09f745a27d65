// The one action an item's shown variant calls for, on its card and in its sheet: a running download's
// pill, an update, take off, put on, or a download. Driven by the library in the view and the frame's
// running tasks.
import { h, icon, fill, toast, t } from '../ui.js';

// The action an item's shown variant calls for: a running download, an update, worn, owned, gone, or a download.
export function actionState(item, variant, installed, tasks) {
  const task = (tasks || []).find((x) => x && x.key === variant.key);
  if (task) return { state: 'task', task };
  const mod = installed.get(variant.key);
  if (mod) return { state: mod.updatable ? 'update' : mod.enabled ? 'worn' : 'owned', mod };
  if (item.local) return { state: 'gone' };
  return { state: 'install' };
}

// Builds the action into `rec.slot` when its signature changed; otherwise updates a running task's pill.
export function fillAction(W, variants, rec, item, big) {
  const installed = W.installed();
  const variant = variants.shown(item, installed);
  const st = actionState(item, variant, installed, W.ctx.store.tasks);
  const sig = [st.state, variant.key, st.task?.id ?? '', st.mod?.id ?? ''].join('|');
  if (sig === rec.sig) {
    rec.progress?.(st.task);
    return st;
  }
  rec.sig = sig;
  rec.progress = null;
  const { call } = W.ctx;
  const size = big ? '' : ' small';
  const stop = (fn) => (e) => {
    e.stopPropagation();
    fn();
  };
  // A download or an update is asked for once: the button waits for the answer (the task's pill
  // usually replaces it first), and a refusal leaves it usable again.
  const once = (method, arg) => (e) => {
    e.stopPropagation();
    const b = e.currentTarget;
    if (b.disabled) return;
    b.disabled = true;
    call(method, arg).finally(() => {
      b.disabled = false;
    });
  };
  let el;
  if (st.state === 'task') {
    el = taskPill(W, rec, st, big);
  } else if (st.state === 'update') {
    el = h(
      'button',
      { class: 'btn primary' + size, type: 'button', onclick: once('updateMod', st.mod.id) },
      icon('sparkles', 15),
      t('Обновить'),
    );
  } else if (st.state === 'worn') {
    const label = h('span', null, t('Надето'));
    el = h(
      'button',
      {
        class: 'btn worn-btn' + size,
        type: 'button',
        title: t('Снять мод'),
        onclick: stop(() => putOn(W, st.mod, false)),
      },
      icon('check', 15),
      label,
    );
    el.addEventListener('mouseenter', () => {
      label.textContent = t('Снять');
    });
    el.addEventListener('mouseleave', () => {
      label.textContent = t('Надето');
    });
  } else if (st.state === 'owned') {
    el = h(
      'button',
      { class: 'btn tinted' + size, type: 'button', onclick: stop(() => putOn(W, st.mod, true)) },
      icon('sparkles', 15),
      t('Надеть'),
    );
  } else if (st.state === 'gone') {
    el = h('span', { class: 'muted' }, '—');
  } else {
    el = h(
      'button',
      { class: 'btn primary' + size, type: 'button', onclick: once('catalogInstall', variant.key) },
      icon('download', 15),
      t('Скачать'),
    );
  }
  fill(rec.slot, el);
  return st;
}

// A running download: its progress, kept current through `rec.progress`, and a cancel button.
function taskPill(W, rec, st, big) {
  const level = h('div', { class: 'pill-fill' });
  const bar = h('div', { class: 'pill-bar' }, level);
  const text = h('span', { class: 'pill-text' });
  const cancel = h('button', { class: 'icon-btn small', type: 'button', title: t('Отменить загрузку') }, icon('x', 13));
  const taskId = st.task.id;
  cancel.addEventListener('click', (e) => {
    e.stopPropagation();
    if (cancel.disabled) return;
    cancel.disabled = true;
    text.textContent = '…';
    W.ctx.call('cancelTask', taskId);
  });
  const el = h(
    'div',
    { class: 'progress-pill' + (big ? ' big' : ''), onclick: (e) => e.stopPropagation() },
    bar,
    text,
    cancel,
  );
  rec.progress = (task) => {
    if (cancel.disabled || !task) return;
    const p = task.progress;
    const unknown = p === null || p === undefined;
    bar.classList.toggle('indeterminate', unknown);
    level.style.width = (unknown ? 0 : Math.round(p * 100)) + '%';
    const s = unknown ? t('Ставлю…') : Math.round(p * 100) + '%';
    if (text.textContent !== s) text.textContent = s;
  };
  rec.progress(st.task);
  return el;
}

function putOn(W, mod, on) {
  if (on && W.builtinActive()) {
    toast(t('Сейчас включён профиль «Чистая Dota» — выбери другой профиль, чтобы надевать моды'), 'info');
    return;
  }
  W.ctx.call('toggle', mod.id, on);
}
