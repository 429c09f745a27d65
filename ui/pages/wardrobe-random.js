// The random look's sheet: which sections are mixed, whether a new look is chosen at each start, the
// current picks and a roll on demand.
import { h, icon, put, fill, toggle, sheet, thumb, t, plural } from '../ui.js';
import { safeSrc } from './wardrobe-parts.js';

export async function randomSheet(W) {
  const { call } = W.ctx;
  const info = await call('randomInfo');
  if (!info || W.destroyed) return;
  const result = h('div', { class: 'random-result' });
  const showPicks = (picks, animate) => drawPicks(W, result, picks, animate);
  let s = null;

  const roll = h('button', { class: 'btn primary', type: 'button' }, icon('dice', 16), t('Крутить сейчас'));
  roll.addEventListener('click', async () => {
    roll.disabled = true;
    roll.classList.add('rolling');
    const r = await call('randomRoll');
    roll.classList.remove('rolling');
    roll.disabled = false;
    if (r && r.ok) showPicks(r.picks, true);
  });
  const groups = Array.isArray(info.groups) ? info.groups : [];
  if (!groups.length) roll.disabled = true;

  s = sheet(
    [
      h(
        'div',
        { class: 'sheet-head' },
        h('div', { class: 'sheet-head-icon' }, icon('dice', 26)),
        h(
          'div',
          { class: 'sheet-head-text' },
          h('h2', null, t('Случайный образ')),
          h(
            'div',
            { class: 'sheet-sub' },
            t('Каждую игру — новый ландшафт, HUD, фон и скины героев из того, что уже скачано.'),
          ),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      info.clean
        ? h(
            'div',
            { class: 'banner warn' },
            h('div', { class: 'banner-icon' }, icon('info', 18)),
            h(
              'div',
              { class: 'banner-text' },
              h('div', { class: 'banner-title' }, t('Включён профиль «Чистая Dota»')),
              h('div', { class: 'banner-sub' }, t('Выбери другой профиль — случайный образ меняет моды в нём.')),
            ),
          )
        : null,
      h(
        'div',
        { class: 'row setting-row' },
        h(
          'div',
          { class: 'row-main' },
          h('div', { class: 'row-title' }, t('Менять при каждом запуске')),
          h(
            'div',
            { class: 'row-sub' },
            t('Новый образ выбирается, когда закрываешь Dota и когда нажимаешь «Запустить Dota».'),
          ),
        ),
        toggle(!!info.enabled, (on) => call('randomSet', { enabled: on }), { label: t('При каждом запуске') }),
      ),
      h('div', { class: 'group-title' }, t('Что перемешивать')),
      groupRows(call, groups),
      result,
      h(
        'div',
        { class: 'actions' },
        h('div', { class: 'spacer' }),
        h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Готово')),
        roll,
      ),
    ],
    { wide: true },
  );
  showPicks(info.last?.picks, false);
}

// A row per section that can be mixed, each switched on and off on its own; the choice is saved at once.
function groupRows(call, groups) {
  if (!groups.length) {
    return h(
      'div',
      { class: 'scan-wait' },
      icon('dice', 22),
      t(
        'Скачай хотя бы два мода одного раздела (два ландшафта, два HUD или два скина одного героя) — тогда будет из чего выбирать.',
      ),
    );
  }
  const chosen = new Set(groups.filter((g) => g.on).map((g) => g.key));
  return h(
    'div',
    { class: 'scan-list random-groups' },
    groups.map((g) => {
      const box = h('span', { class: 'check' + (chosen.has(g.key) ? ' on' : '') }, icon('check', 12));
      const line =
        g.key === 'heroes'
          ? t(
              '{0} · {1}',
              plural(g.pools || 0, 'герой', 'героя', 'героев'),
              plural(g.mods || 0, 'скин', 'скина', 'скинов'),
            )
          : plural(g.mods || 0, 'мод', 'мода', 'модов');
      const row = h(
        'button',
        { class: 'scan-row', type: 'button', dataset: { group: g.key } },
        box,
        h('div', { class: 'scan-main' }, h('b', null, g.label ?? g.key), h('div', { class: 'muted' }, line)),
      );
      row.addEventListener('click', () => {
        if (chosen.has(g.key)) chosen.delete(g.key);
        else chosen.add(g.key);
        box.classList.toggle('on', chosen.has(g.key));
        call('randomSet', { groups: groups.map((x) => x.key).filter((k) => chosen.has(k)) });
      });
      return row;
    }),
  );
}

// The mods the last roll put on; a fresh roll shows them one after another.
function drawPicks(W, result, picks, animate) {
  fill(result);
  if (!Array.isArray(picks) || !picks.length) return;
  const byId = new Map(W.mods().map((m) => [m.id, m]));
  put(result, h('div', { class: 'group-title' }, t('Сейчас надето')));
  picks.forEach((p, i) => {
    const m = byId.get(p.id) || { name: p.name, image: safeSrc(p.image), category: null };
    const el = h(
      'div',
      { class: 'random-pick' },
      thumb(m, 40),
      h('div', { class: 'random-pick-text' }, h('div', { class: 'muted' }, p.group ?? ''), h('b', null, p.name ?? '')),
    );
    if (animate) el.style.animationDelay = i * 70 + 'ms';
    else el.classList.add('still');
    put(result, el);
  });
  if (animate) {
    result.classList.remove('rolled');
    void result.offsetWidth;
    result.classList.add('rolled');
  }
}
