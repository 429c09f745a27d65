// The frame's link to the back end: the latest view and its subscribers, the background tasks'
// listeners, and the requests. Every request of the page goes through `call` or `request`.
import { toast } from './ui.js';

const zelv = window.zelv;

export const store = {
  view: null,
  tasks: [],
  listeners: new Set(),
  set(view) {
    this.view = view;
    for (const fn of [...this.listeners]) fn(view);
  },
  subscribe(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  },
};

export const taskListeners = new Set();

const FAIL_PREFIX = /^Error invoking remote method 'api': (Error: )?/;

// A failed request is reported once, here. `request` tells a failure apart from a null answer
// (pages that show a change before the back end confirms it need that); `call` answers null for both.
export function failed(e) {
  const error = String((e && e.message) || e).replace(FAIL_PREFIX, '');
  toast(error, 'error');
  return { ok: false, error };
}

export async function request(method, ...args) {
  try {
    return { ok: true, value: await zelv.call(method, ...args) };
  } catch (e) {
    return failed(e);
  }
}

export async function call(method, ...args) {
  const r = await request(method, ...args);
  return r.ok ? r.value : null;
}
