// The frame's part of the window: files dropped on it, the window buttons and the toolbar's double
// click, the window's state from the back end, and the frame's shortcuts.
import { icon, fill, keyName } from './ui.js';
import { store, call } from './app-store.js';
import { navigate, currentPage } from './app-nav.js';

const zelv = window.zelv;
const $ = (id) => document.getElementById(id);
const root = document.documentElement;

// ---- file drops

let dropTarget = null;

function markDrop(el) {
  if (dropTarget && dropTarget !== el) dropTarget.classList.remove('drop');
  dropTarget = el || null;
  if (dropTarget) dropTarget.classList.add('drop');
  $('dropzone').classList.toggle('show', !dropTarget);
}

function clearDrop() {
  if (dropTarget) dropTarget.classList.remove('drop');
  dropTarget = null;
  $('dropzone').classList.remove('show');
}

export function setupDrops() {
  const holder = document.querySelector('#dropzone .dropzone-icon');
  if (holder) fill(holder, icon('download', 34));
  zelv.onFileDrag({
    enter: markDrop,
    over: markDrop,
    leave: clearDrop,
    drop(paths, el) {
      clearDrop();
      if (!paths || !paths.length) return;
      if (el) {
        el.dispatchEvent(new CustomEvent('zelv-files', { detail: paths }));
        return;
      }
      if (currentPage() !== 'mods') navigate('mods');
      call('importPaths', paths);
    },
  });
}

// ---- window buttons and state

export function setupWindow() {
  for (const el of document.querySelectorAll('[data-win]')) {
    el.addEventListener('click', () => call('win', el.dataset.win));
  }
  const toolbar = $('toolbar');
  toolbar.addEventListener('dblclick', (e) => {
    const area = e.target.closest?.('.drag');
    if (e.target === toolbar || area === toolbar) call('win', 'maximize');
  });
  zelv.on('win', (p) => {
    if (!p) return;
    if ('maximized' in p) document.body.classList.toggle('maximized', !!p.maximized);
    if ('focused' in p) root.classList.toggle('blurred', !p.focused);
  });
}

// ---- shortcuts

export function setupShortcuts() {
  window.addEventListener('keydown', (e) => {
    if (!e.ctrlKey) return;
    const key = keyName(e);
    if (key === 'f') {
      const field = document.querySelector('.search input');
      if (field) {
        e.preventDefault();
        field.focus();
        field.select();
      }
    } else if (key === 'z' && !e.shiftKey) {
      const a = document.activeElement;
      if (a && (a.closest('input, textarea') || a.isContentEditable)) return;
      if (!store.view?.undo) return;
      e.preventDefault();
      call('undo');
    }
  });
}
