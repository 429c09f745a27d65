// A row of the mods list: grip, rank, picture, name, a line of facts, badges and the switch. A row
// is built once per mod and then only the parts that changed are written.
import { h, icon, fill, toggle, setToggle, thumb, fmtSize, t, plural, keyName } from '../ui.js';

function subLine(m) {
  const parts = [m.categoryLabel];
  const heroes = m.heroes || [];
  if (heroes.length === 1 && m.category === 'heroes') parts.push(heroes[0].name);
  parts.push(fmtSize(m.size));
  if (heroes.length === 1 && m.category !== 'heroes') parts.push(heroes[0].name);
  if (heroes.length > 1) parts.push(plural(heroes.length, 'герой', 'героя', 'героев'));
  if (m.hasMaps) parts.push(t('карта'));
  return parts.filter((p) => p !== undefined && p !== null && p !== '').join(' · ');
}

function pill(tone, iconName, text, tip, extra = {}) {
  return h(
    'span',
    { class: `pill ${tone}${extra.cls ? ' ' + extra.cls : ''}`, title: tip || null, onclick: extra.onclick },
    iconName ? icon(iconName, 12) : null,
    text,
  );
}

// The badge data of a row; its JSON form tells whether the holder must be rebuilt.
function badgesOf(m) {
  const out = [];
  const files = (n) => plural(n, 'файл', 'файла', 'файлов');
  if (m.enabled && (m.losesTo || []).length) {
    out.push([
      'warn',
      'warning',
      t('Перекрыт'),
      m.losesTo.map((x) => t('Перекрыт модом «{0}» ({1})', x.name, files(x.count))).join('\n'),
    ]);
  } else if (m.enabled && (m.beats || []).length) {
    out.push([
      'soft',
      'layers',
      t('Главнее'),
      m.beats.map((x) => t('Перекрывает «{0}» ({1})', x.name, files(x.count))).join('\n'),
    ]);
  }
  if (m.updatable) out.push(['accent', 'sparkles', t('Обновить'), t('Есть новая версия в каталоге'), 'update']);
  if (m.health?.verdict === 'outdated') {
    out.push([
      'bad',
      'pulse',
      t('Устарел?'),
      t('Ни одного файла этого мода больше нет в текущей Dota — скорее всего, мод устарел и не работает.'),
    ]);
  } else if (m.health) {
    out.push([
      'warn',
      'pulse',
      t('Мог сломаться'),
      t(
        'После обновления Dota из игры пропали файлы, которые заменял этот мод ({0}). Часть мода может не работать.',
        m.health.lost,
      ),
    ]);
  }
  if (m.overflow) out.push(['bad', null, t('Не поместился'), null]);
  if (m.merged && m.enabled) {
    out.push([
      'soft',
      'layers',
      t('В общем файле'),
      t('Модов больше, чем мест в игре (98) — эти программа склеила в один общий файл. Работают как обычно.'),
    ]);
  }
  return out;
}

// `on`: what the row asks of the list: switch(rec, on, el), open(id), nudge(id, step), menu(id, x, y),
// grab(event, rec), update(id).
export function buildRow(m, on) {
  const rec = { id: m.id, imageKey: null, badgeKey: null };
  rec.rank = h('span', { class: 'rank' });
  rec.thumbBox = h('div', { class: 'thumb-box' });
  rec.title = h('div', { class: 'row-title' });
  rec.sub = h('div', { class: 'row-sub' });
  rec.badges = h('div', { class: 'row-badges' });
  rec.sw = toggle(
    !!m.enabled,
    (enabled, el) => {
      rec.el.classList.toggle('off', !enabled);
      on.switch(rec, enabled, el);
    },
    { label: t('Включить мод') },
  );
  const grip = h('span', { class: 'grip', title: t('Перетащи, чтобы поменять приоритет') }, icon('grip', 16));
  grip.addEventListener('pointerdown', (e) => on.grab(e, rec));
  rec.el = h(
    'div',
    { class: 'row mod-row', tabindex: '0', dataset: { id: m.id } },
    grip,
    rec.rank,
    rec.thumbBox,
    h('div', { class: 'row-main' }, rec.title, rec.sub),
    rec.badges,
    rec.sw,
  );
  rec.el.addEventListener('click', (e) => {
    if (e.target.closest('.grip, .switch, .pill')) return;
    on.open(rec.id);
  });
  rec.el.addEventListener('keydown', (e) => {
    if (e.target !== rec.el) return;
    const key = keyName(e);
    if (key === 'Enter') on.open(rec.id);
    else if (key === ' ') {
      e.preventDefault();
      rec.sw.click();
    } else if (e.altKey && (key === 'ArrowUp' || key === 'ArrowDown')) {
      e.preventDefault();
      on.nudge(rec.id, key === 'ArrowUp' ? -1 : 1);
    }
  });
  rec.el.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    on.menu(rec.id, e.clientX, e.clientY);
  });
  return rec;
}

export function updateRow(rec, m, on) {
  rec.el.classList.toggle('off', !m.enabled);
  if (rec.sw.classList.contains('on') !== !!m.enabled) setToggle(rec.sw, !!m.enabled);
  const rank = String(m.index + 1);
  if (rec.rank.textContent !== rank) rec.rank.textContent = rank;
  if (rec.title.textContent !== m.name) rec.title.textContent = m.name;
  const s = subLine(m);
  if (rec.sub.textContent !== s) rec.sub.textContent = s;
  const imageKey = [m.image, m.name, m.category].join('|');
  if (rec.imageKey !== imageKey) {
    rec.imageKey = imageKey;
    fill(rec.thumbBox, thumb(m, 44));
  }
  // Everything the badges show, cheaply: the badges themselves are built only when it changes.
  const pairs = (l) => (l || []).map((x) => x.name + '\u0001' + x.count).join('\u0002');
  const badgeKey = [
    m.enabled,
    pairs(m.losesTo),
    pairs(m.beats),
    m.updatable,
    m.health?.verdict,
    m.health?.lost,
    m.overflow,
    m.merged,
  ].join('\u0003');
  if (rec.badgeKey !== badgeKey) {
    rec.badgeKey = badgeKey;
    fill(
      rec.badges,
      badgesOf(m).map(([tone, ic, text, tip, kind]) =>
        pill(
          tone,
          ic,
          text,
          tip,
          kind === 'update'
            ? {
                cls: 'clickable',
                onclick: (e) => {
                  e.stopPropagation();
                  on.update(rec.id);
                },
              }
            : {},
        ),
      ),
    );
  }
}
