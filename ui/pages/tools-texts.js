// "Надписи": the game's texts searched, replaced one by one, and the player's replacements listed
// with a way to change or remove each.
import { h, icon, toast, promptDialog, t, put, fill } from '../ui.js';
import { spinner, setRow, banner } from './tools-parts.js';

export function textsView(body, { call }) {
  let alive = true,
    seq = 0,
    query = '';
  const field = h('input', {
    type: 'text',
    spellcheck: 'false',
    placeholder: t('Найди надпись: например, «Победа» или «Win»'),
  });
  const results = h('div', { class: 'texts-results' });
  const mineTitle = h('div', { class: 'group-title' });
  const mineCard = h('div', { class: 'card group', hidden: true });
  put(
    body,
    banner(
      t('Поменяй любую надпись в игре'),
      t(
        'Найди текст, впиши свой — программа положит его в игру как мод. После обновлений Dota замены применяются к новым текстам сами.',
      ),
    ),
    h('div', { class: 'search wide' }, icon('search', 15), field),
    results,
    mineTitle,
    mineCard,
  );

  const struck = (s) => h('s', null, s);
  async function edit(kind, key, game, current) {
    const r = await promptDialog({
      title: t('Своя надпись'),
      text: t('Сейчас в игре: «{0}»', game ?? ''),
      value: current ?? game ?? '',
      ok: t('Сохранить'),
    });
    if (!r || !alive) return;
    const a = await call('textsSet', { kind, key, value: r.value, original: game ?? null });
    if (!alive || !a?.ok) return;
    toast(t('Сохранено — появится в игре после применения модов'), 'success');
    drawMine(a.items);
    search(query);
  }

  function drawMine(items) {
    items = items || [];
    mineTitle.textContent = items.length ? t('Мои надписи ({0})', items.length) : '';
    mineCard.hidden = !items.length;
    fill(
      mineCard,
      ...items.map((it) =>
        setRow(
          'text-row',
          it.value,
          [it.original != null ? struck(it.original) : '—', ' · ', h('code', null, it.key)],
          h(
            'button',
            { class: 'btn small', type: 'button', onclick: () => edit(it.kind, it.key, it.original, it.value) },
            icon('pencil', 14),
            t('Изменить'),
          ),
          h(
            'button',
            {
              class: 'icon-btn small danger-text',
              type: 'button',
              title: t('Вернуть как в игре'),
              onclick: async () => {
                const a = await call('textsRemove', it.kind, it.key);
                if (!alive || !a) return;
                drawMine(a.items);
                search(query);
              },
            },
            icon('trash', 14),
          ),
        ),
      ),
    );
  }

  async function search(text) {
    const n = ++seq;
    const q = String(text || '').trim();
    query = q;
    if (q.length < 2) {
      fill(results);
      return;
    }
    fill(results, spinner());
    const a = await call('textsSearch', q);
    if (!alive || n !== seq || !a) return;
    if (!a.ok) {
      fill(results, h('div', { class: 'texts-note' }, icon('warning', 20), h('span', null, a.error || '')));
      return;
    }
    if (!a.results?.length) {
      fill(
        results,
        h(
          'div',
          { class: 'texts-note' },
          icon('search', 20),
          h('span', null, t('Такой надписи в игре нет ({0})', a.lang ?? '')),
        ),
      );
      return;
    }
    fill(
      results,
      h(
        'div',
        { class: 'card group' },
        ...a.results.map((r) => {
          const mine = r.mine != null && r.mine !== '';
          return setRow(
            'text-row' + (mine ? ' changed' : ''),
            mine ? r.mine : r.value,
            [mine ? [struck(r.value), ' · '] : null, h('code', null, r.kind), ' · ', h('code', null, r.key)],
            h(
              'button',
              { class: 'btn small', type: 'button', onclick: () => edit(r.kind, r.key, r.value, mine ? r.mine : null) },
              icon('pencil', 14),
              mine ? t('Изменить') : t('Заменить'),
            ),
          );
        }),
      ),
    );
  }

  let timer = null;
  field.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => search(field.value), 250);
  });
  call('textsList').then((a) => {
    if (alive && a) drawMine(a.items);
  });
  const focusTimer = setTimeout(() => field.focus(), 50);
  drawMine([]);
  return {
    destroy() {
      alive = false;
      clearTimeout(timer);
      clearTimeout(focusTimer);
    },
  };
}
