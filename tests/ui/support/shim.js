// Test stand-in for the page bridge: `window.zelv` as the page knows it, answered by the fake back end
// of the running test (window.__zelvFake, exposed by the test) instead of the window shell.
(() => {
  'use strict';
  const listeners = new Map();
  let dragHandlers = [];

  function target(pos) {
    if (!pos) return null;
    const ratio = window.devicePixelRatio || 1;
    const el = document.elementFromPoint(pos.x / ratio, pos.y / ratio);
    return el ? el.closest('[data-drop-file]') : null;
  }

  // The body as the fake back end can read it: its bytes in base64.
  async function bodyOf(blob) {
    if (!(blob instanceof Blob)) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { type: blob.type, base64: btoa(bin) };
  }

  window.zelv = {
    async call(method, ...args) {
      // As the bridge does: the clip's bytes go as the request body and its name as the x-name header.
      if (method === 'createBackground') args = [await bodyOf(args[0]), args[1] ? encodeURIComponent(args[1]) : ''];
      // The file the back end records from goes as the body; the clip comes back as a WebM file, a
      // cancel as an AbortError.
      if (method === 'recordBackground') args = [await bodyOf(args[0]), args[1], args[2]];
      const answer = await window.__zelvFake(
        String(method),
        args.map((a) => (a === undefined ? null : a)),
      );
      window.__zelvAnswered = (window.__zelvAnswered || 0) + 1;
      if (answer && answer.failed) throw new Error(answer.failed);
      if (method === 'recordBackground') {
        const v = answer && answer.value;
        if (v && v.cancelled) throw new DOMException('', 'AbortError');
        return new File([Uint8Array.from(atob(v.base64), (ch) => ch.charCodeAt(0))], 'background.webm', {
          type: 'video/webm',
        });
      }
      return answer ? answer.value : null;
    },
    on(channel, fn) {
      if (!listeners.has(channel)) listeners.set(channel, new Set());
      listeners.get(channel).add(fn);
      return () => listeners.get(channel).delete(fn);
    },
    pathForFile() {
      return null;
    },
    async fileFromPath(path) {
      const r = await fetch('/__test/drop?path=' + encodeURIComponent(path)).catch(() => null);
      if (!r || !r.ok) return null;
      const name = String(path).split(/[\\/]/).pop();
      return new File([await r.blob()], name, { type: r.headers.get('content-type') || '' });
    },
    onFileDrag(handlers) {
      dragHandlers.push(handlers || {});
    },
  };

  // Called by the test: an event of the back end, and a file drag of the window shell (physical pixels).
  window.__zelvEmit = (channel, payload) => {
    for (const fn of [...(listeners.get(channel) || [])]) fn(payload);
  };
  window.__zelvDrag = (kind, { position, paths } = {}) => {
    const el = kind === 'leave' ? null : target(position);
    for (const h of dragHandlers) {
      if (kind === 'enter') h.enter?.(el);
      else if (kind === 'over') h.over?.(el);
      else if (kind === 'leave') h.leave?.();
      else if (kind === 'drop') h.drop?.(paths || [], el);
    }
  };
})();
