// The page's only door to the back end: window.zelv, over the window shell's interface
// (window.__zelvShell: invoke a command, listen to an event, drag or maximise the window). It also
// makes the frameless window move and maximise from its title areas.
(() => {
  const shell = window.__zelvShell;
  const INTERACTIVE =
    'button, input, textarea, select, label, a, [role="button"], .no-drag, [data-no-drag], .nav-item, .search';

  function call(method, ...args) {
    if (method === 'createBackground') {
      const name = args[1] ? encodeURIComponent(args[1]) : '';
      return shell.invoke('create_background', null, { body: args[0], headers: { 'x-name': name } });
    }
    if (method === 'recordBackground') {
      // The chosen file as the body; the answer is the clip as a WebM file.
      const [file, seconds, zoom] = args;
      const kind = String((file && file.type) || '').startsWith('video/') ? 'video' : 'image';
      return shell.invoke('record_background', null, {
        body: file,
        headers: { 'x-seconds': String(seconds), 'x-zoom': zoom ? '1' : '0', 'x-kind': kind },
      });
    }
    const list = args.map((a) => (a === undefined ? null : a));
    return shell.invoke('api', { method, args: list }).catch((e) => {
      throw new Error(e && e.message ? e.message : String(e));
    });
  }

  function on(channel, fn) {
    let unlisten = null;
    let cancelled = false;
    shell
      .listen(channel, (payload) => fn(payload))
      .then((u) => {
        if (cancelled) u();
        else unlisten = u;
      });
    return () => {
      if (unlisten) unlisten();
      else cancelled = true;
    };
  }

  async function fileFromPath(path) {
    const r = await fetch('zelv://localhost/drop?path=' + encodeURIComponent(path));
    if (!r.ok) return null;
    const blob = await r.blob();
    const name = String(path).split(/[\\/]/).pop();
    return new File([blob], name, { type: r.headers.get('content-type') || '' });
  }

  function dropTarget(position) {
    if (!position) return null;
    const ratio = window.devicePixelRatio || 1;
    const el = document.elementFromPoint(position.x / ratio, position.y / ratio);
    return el ? el.closest('[data-drop-file]') : null;
  }

  function onFileDrag(handlers) {
    const h = handlers || {};
    shell.listen('drag-enter', (p) => h.enter && h.enter(dropTarget(p && p.position)));
    shell.listen('drag-over', (p) => h.over && h.over(dropTarget(p && p.position)));
    shell.listen('drag-leave', () => h.leave && h.leave());
    shell.listen('drag-drop', (p) => h.drop && h.drop((p && p.paths) || [], dropTarget(p && p.position)));
  }

  Object.defineProperty(window, 'zelv', {
    value: Object.freeze({ call, on, pathForFile: () => null, fileFromPath, onFileDrag }),
  });

  const inDragArea = (el) => el instanceof Element && el.closest('.drag') && !el.closest(INTERACTIVE);

  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail > 1 || !inDragArea(e.target)) return;
    e.preventDefault();
    Promise.resolve(shell.startDragging()).catch(() => {});
  });
  document.addEventListener('dblclick', (e) => {
    if (!inDragArea(e.target) || e.target.closest('.toolbar')) return;
    Promise.resolve(shell.toggleMaximize()).catch(() => {});
  });
  document.addEventListener('contextmenu', (e) => {
    const el = e.target;
    if (el instanceof Element && el.closest('input, textarea')) return;
    e.preventDefault();
  });
})();
