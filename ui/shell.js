// The window toolkit's side of the page's bridge, injected by the program before the page's own
// scripts: requests go through the `api` message handler (answered with a promise), window moves
// through `shell`, and events come in through the dispatcher the program evaluates.
(() => {
  if (window.__zelvShell) return;
  const handlers = window.webkit.messageHandlers;
  const listeners = new Map();
  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const fn of [...set]) {
      try {
        fn(payload);
      } catch (e) {
        console.error(e);
      }
    }
  };
  const shell = {
    invoke(cmd, args, options) {
      if (cmd === 'api') return handlers.api.postMessage(args === undefined ? null : args);
      if (cmd === 'create_background' || cmd === 'record_background') {
        // A Blob body makes the web view fail when the shell reads the request (its stream of a
        // blob is not there); its bytes go instead.
        const body = options && options.body;
        return Promise.resolve(body instanceof Blob ? body.arrayBuffer() : body)
          .then((bytes) =>
            fetch('zelvora://app/' + cmd, {
              method: 'POST',
              body: bytes,
              headers: (options && options.headers) || {},
            }),
          )
          .then(async (r) => {
            // A recorded clip comes back as the answer's bytes; a cancelled one as 409.
            if (cmd === 'record_background' && r.ok)
              return new File([await r.blob()], 'background.webm', { type: 'video/webm' });
            const text = await r.text();
            if (r.status === 409) throw new DOMException(text, 'AbortError');
            if (!r.ok) throw new Error(text);
            return JSON.parse(text);
          });
      }
      return Promise.reject(new Error('unknown command ' + cmd));
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (p) => fn(p);
      set.add(entry);
      return Promise.resolve(() => {
        set.delete(entry);
      });
    },
    startDragging() {
      handlers.shell.postMessage({ op: 'drag' });
      return Promise.resolve();
    },
    toggleMaximize() {
      handlers.shell.postMessage({ op: 'maximize' });
      return Promise.resolve();
    },
  };
  Object.defineProperty(window, '__zelvShell', { value: Object.freeze(shell) });
  Object.defineProperty(window, '__zelvDispatch', { value: dispatch });
})();
