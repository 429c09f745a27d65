// The details sheet of a mod: where it comes from and sits, its health, its conflicts, the files
// inside (filterable, the first 300 shown) and its actions.
import { h, icon, fill, thumb, fmtSize, sheet, t, plural } from '../ui.js';

function fileList(d) {
  const filterField = h('input', {
    class: 'field small',
    type: 'text',
    placeholder: t('Фильтр файлов'),
    spellcheck: 'false',
  });
  const box = h('div', { class: 'file-list' });
  const files = d.files || [];
  const draw = () => {
    const q = filterField.value.trim().toLowerCase();
    const shown = (q ? files.filter((f) => f.toLowerCase().includes(q)) : files).slice(0, 300);
    const out = shown.map((f) => h('div', { class: 'file' }, f));
    if (!q && shown.length < (d.totalFiles || 0))
      out.push(h('div', { class: 'file more' }, t('…и ещё {0}', d.totalFiles - shown.length)));
    fill(box, out);
  };
  filterField.addEventListener('input', draw);
  return { filterField, box, draw };
}

function healthBanner(health, dismiss) {
  const outdated = health.verdict === 'outdated';
  return h(
    'div',
    { class: 'banner ' + (outdated ? 'bad' : 'warn') },
    h('div', { class: 'banner-icon' }, icon('pulse', 18)),
    h(
      'div',
      { class: 'banner-text' },
      h(
        'div',
        { class: 'banner-title' },
        outdated ? t('Похоже, мод устарел') : t('Мог сломаться после обновления Dota'),
      ),
      h(
        'div',
        { class: 'banner-sub' },
        outdated
          ? t('Ни одного из {0} файлов мода нет в текущей Dota. Поищи новую версию мода.', health.total)
          : t(
              '{0} файлов, которые мод заменял, больше нет в игре. Если в игре всё в порядке — нажми «Всё нормально».',
              health.lost,
            ),
      ),
    ),
    h(
      'div',
      { class: 'banner-actions' },
      h('button', { class: 'btn small', type: 'button', onclick: dismiss }, t('Всё нормально')),
    ),
  );
}

function conflictList(conflicts) {
  if (!conflicts.length) return h('div', { class: 'muted' }, t('Не пересекается с другими включёнными модами.'));
  return h(
    'div',
    { class: 'conflicts' },
    conflicts.map((c) =>
      h(
        'div',
        { class: 'conflict ' + (c.wins ? 'win' : 'lose') },
        icon(c.wins ? 'up' : 'down', 15),
        h(
          'div',
          null,
          h(
            'div',
            { class: 'conflict-title' },
            c.wins ? t('Главнее, чем «{0}»', c.other) : t('Перекрыт модом «{0}»', c.other),
          ),
          h(
            'div',
            { class: 'muted' },
            plural(c.count, 'общий файл', 'общих файла', 'общих файлов') +
              (c.wins ? t(' — работает этот мод') : t(' — работает другой мод. Перетащи этот выше, если нужен он')),
          ),
        ),
      ),
    ),
  );
}

// `m`: the mod as the view has it (nothing opens without one); `open`: the rename and remove dialogs.
export async function detailsSheet(m, call, open) {
  if (!m) return;
  const id = m.id;
  const d = await call('details', id);
  if (!d) return;
  const source =
    { catalog: t('Каталог Velquin'), file: t('Файл с компьютера'), link: t('Ссылка'), adopted: t('Уже был в игре') }[
      m.source?.type
    ] || '—';
  let s = null;
  const heroes = (m.heroes || []).slice(0, 8);
  const kv = (k, v2) => [h('div', { class: 'kv-key' }, k), h('div', { class: 'kv-value' }, v2)];
  const files = fileList(d);
  const closeThen = (fn) => () => {
    s.close();
    fn();
  };
  s = sheet(
    [
      h(
        'div',
        { class: 'details-head' },
        thumb(m, 72),
        h(
          'div',
          { class: 'details-title' },
          h('h2', null, m.name),
          h(
            'div',
            { class: 'muted' },
            [m.categoryLabel, fmtSize(m.size), plural(m.fileCount || 0, 'файл', 'файла', 'файлов')]
              .filter(Boolean)
              .join(' · '),
          ),
          heroes.length
            ? h(
                'div',
                { class: 'chips' },
                heroes.map((x) => h('span', { class: 'chip static' }, x.name)),
              )
            : null,
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      h(
        'div',
        { class: 'kv' },
        kv(t('Источник'), source),
        kv(t('Приоритет'), '#' + (m.index + 1)),
        kv(t('В игре'), m.enabled ? ((m.slots || []).length ? m.slots.join(', ') : '—') : t('выключен')),
        kv(t('Частей VPK'), String(d.units ?? '—')),
      ),
      m.category === 'terrains'
        ? h(
            'div',
            { class: 'hint' },
            icon('info', 15),
            h(
              'span',
              null,
              t(
                'Ландшафты с папкой maps видны только в матчах, не в «Демо». Выключи ландшафт Dota Plus в настройках игры, иначе он перекроет мод.',
              ),
            ),
          )
        : null,
      m.health
        ? healthBanner(m.health, () => {
            call('healthDismiss', id);
            s.close();
          })
        : null,
      h('h4', null, t('Конфликты')),
      conflictList(d.conflicts || []),
      h('div', { class: 'files-head' }, h('h4', null, t('Файлы внутри')), files.filterField),
      files.box,
      h(
        'div',
        { class: 'sheet-actions' },
        h(
          'button',
          { class: 'btn ghost danger-text', type: 'button', onclick: closeThen(() => open.remove(id)) },
          icon('trash', 16),
          t('Удалить'),
        ),
        h('div', { class: 'spacer' }),
        h(
          'button',
          { class: 'btn', type: 'button', onclick: () => call('openLibraryFolder', id) },
          icon('folder', 16),
          t('Папка'),
        ),
        h(
          'button',
          { class: 'btn', type: 'button', onclick: closeThen(() => open.rename(id)) },
          icon('pencil', 16),
          t('Переименовать'),
        ),
        m.updatable
          ? h(
              'button',
              { class: 'btn primary', type: 'button', onclick: closeThen(() => call('updateMod', id)) },
              icon('sparkles', 16),
              t('Обновить'),
            )
          : null,
      ),
    ],
    { wide: true },
  );
  s.el.classList.add('details');
  files.draw();
}
