// The sheet of a backup file: what it holds and whether its settings come back too. Opened from the
// picker of the settings page and for a file opened with the program.
import { h, icon, toggle, sheet, toast, fmtSize, locale, t } from '../ui.js';
import { row } from './settings-rows.js';

const dateTime = (ms) =>
  new Date(ms).toLocaleString(locale(), {
    day: 'numeric',
    month: 'long',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });

export function restoreSheet(info, call) {
  if (!info || !info.ok) {
    toast(info?.error || t('Не получилось прочитать копию'), 'error');
    return null;
  }
  const withSettings = toggle(true, null, { label: t('Вернуть и настройки') });
  const names = (info.profiles || []).map((p) => (typeof p === 'string' ? p : p?.name)).filter(Boolean);
  const kv = (k, v, cls = '') =>
    h(
      'div',
      { class: ('kv-cell ' + cls).trim() },
      h('div', { class: 'kv-value' }, String(v)),
      h('div', { class: 'kv-key' }, k),
    );
  let s = null;
  s = sheet(
    h(
      'div',
      { class: 'restore' },
      h(
        'div',
        { class: 'sheet-head' },
        h('div', { class: 'wn-icon sheet-head-icon' }, icon('archive', 26)),
        h(
          'div',
          { class: 'sheet-head-text' },
          h('h2', null, t('Восстановить из копии')),
          h(
            'div',
            { class: 'sheet-sub' },
            t(
              '{0} · Zelvora {1} · {2}',
              info.createdAt ? dateTime(info.createdAt) : '',
              info.version ?? '',
              fmtSize(info.size),
            ),
          ),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 18),
        ),
      ),
      h(
        'div',
        { class: 'kv restore-kv' },
        kv(t('Модов в копии'), info.mods ?? 0),
        kv(t('Новых для этого ПК'), info.newMods ?? 0),
        kv(t('Профили'), names.length ? names.join(', ') : '—', 'names'),
      ),
      h(
        'p',
        { class: 'restore-note' },
        t(
          'Моды, которых здесь нет, добавятся. Профили и порядок станут как в копии. Твои моды, которых нет в копии, останутся (выключенными в её профилях).',
        ),
      ),
      row(
        t('Вернуть и настройки'),
        t('Оформление, язык, способ подключения. Папка игры останется своя.'),
        withSettings,
      ),
      h(
        'div',
        { class: 'actions' },
        h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
        h(
          'button',
          {
            class: 'btn primary',
            type: 'button',
            onclick: () => {
              s.close();
              call('backupImport', info.file, withSettings.classList.contains('on'));
            },
          },
          t('Восстановить'),
        ),
      ),
    ),
  );
  return s;
}
