// A section's content that comes from one request (the console options, the disk sizes): a spinner
// until the answer, then the content, or in its place what failed with the error and a way to try
// again. The frame's toast has already told why a request failed; no answer at all is a failure too.
import { h, icon, t, fill } from '../ui.js';
import { spinner } from './tools-parts.js';

function showFailure(target, art, title, error, retry) {
  fill(
    target,
    h(
      'div',
      { class: 'empty' },
      h('div', { class: 'empty-art' }, icon(art, 28)),
      h('div', { class: 'empty-title' }, title),
      error ? h('div', null, error) : null,
      h(
        'button',
        {
          class: 'btn small',
          type: 'button',
          onclick: () => {
            fill(target, spinner());
            retry();
          },
        },
        icon('refresh', 14),
        t('Повторить'),
      ),
    ),
  );
}

// Sends `method` at once, with a spinner in `target`; `draw(value)` puts the answer in; `art` and
// `title` name the failure. Answers `reload()`, which asks again and keeps what is shown until the
// answer, and `destroy()`, after which late answers change nothing.
export function requestInto(target, { request, method, draw, art, title }) {
  let alive = true;
  async function load() {
    const r = await request(method);
    if (!alive) return;
    if (r.ok && r.value) draw(r.value);
    else showFailure(target, art, title, r.ok ? '' : r.error, load);
  }
  fill(target, spinner());
  load();
  return {
    reload() {
      if (alive) load();
    },
    destroy() {
      alive = false;
    },
  };
}
