// "Обновления программы" of the settings page: the update status with its buttons, the automatic
// update and statistics switches, and the update server.
import { h, promptDialog, locale, t, fill } from '../ui.js';
import { showWhatsNew } from '../app-whatsnew.js';
import { btn, row, lineRow, group, switchesOf } from './settings-rows.js';

const clock = (ms) => (ms ? new Date(ms).toLocaleTimeString(locale(), { hour: '2-digit', minute: '2-digit' }) : '');

// The update status line: tone and text.
export function updateState(u, version) {
  const st = u?.status;
  const checked = clock(u?.checkedAt);
  switch (st) {
    case 'dev':
      return ['idle', t('Обновления работают только в установленной программе')];
    case 'checking':
      return ['busy', t('Проверяю обновления…')];
    case 'none':
      return ['ok', t('Версия {0} — последняя (проверено в {1})', version, checked)];
    case 'available':
      return ['ok', t('Есть версия {0}', u.version)];
    case 'downloading':
      return ['busy', t('Скачиваю версию {0}: {1}%', u.version, u.progress || 0)];
    case 'ready':
      return ['ok', t('Версия {0} скачана — перезапусти программу', u.version)];
    case 'error': {
      // An update that failed to install is told at start, before any check.
      const why = u.error || t('Не получилось проверить');
      return ['warn', checked ? t('{0} (проверено в {1})', why, checked) : why];
    }
    default:
      return ['idle', t('Версия {0}', version)];
  }
}

// The buttons of an update status.
function updateButtons(call, status) {
  const b = [];
  if (status === 'ready')
    b.push(btn(t('Перезапустить и обновить'), () => call('updateInstall'), { ico: 'update', primary: true }));
  else if (status === 'available')
    b.push(btn(t('Скачать'), () => call('updateDownload'), { ico: 'download', primary: true }));
  else if (status !== 'dev') {
    const check = btn(t('Проверить'), () => call('updateCheck'), { ico: 'refresh' });
    check.classList.add('update-check');
    b.push(check);
  }
  b.push(btn(t('Что нового'), () => showWhatsNew(true)));
  return b;
}

export function updatesSection({ call, store, set }) {
  const { switches, sync } = switchesOf(set, [
    ['autoUpdate', true, t('Обновлять автоматически'), true],
    ['usageStats', true, t('Анонимная статистика'), true],
  ]);
  const dot = h('span', { class: 'dot' });
  const text = h('span');
  const status = h('div', { class: 'set-status' }, dot, text);
  const buttons = h('div', { class: 'btn-pair' });
  const server = h('div', { class: 'set-desc mono' });
  // The buttons are made again only for a new status or version, so a click is never lost to a redraw.
  let builtFor = null;

  async function changeUpdateUrl() {
    const v = store.view || {};
    const start = v.settings?.updateUrl || v.update?.url || '';
    const r = await promptDialog({
      title: t('Сервер обновлений'),
      text: t('Адрес папки, где лежат latest.yml и установщик. Пусто — сервер по умолчанию.'),
      value: start,
      placeholder: 'http://127.0.0.1:8790/',
      ok: t('Сохранить'),
      allowEmpty: true,
    });
    if (r) set('updateUrl', r.value.trim());
  }

  function render(v) {
    sync(v.settings || {});
    const u = v.update || {};
    const [tone, line] = updateState(u, v.version);
    dot.className = 'dot ' + (tone === 'accent' ? 'ok' : tone);
    text.textContent = line;
    const key = `${u.status}|${u.version}`;
    if (key !== builtFor) {
      builtFor = key;
      fill(buttons, updateButtons(call, u.status));
    }
    const check = buttons.querySelector('.update-check');
    if (check) check.disabled = u.status === 'checking' || u.status === 'downloading';
    server.textContent = u.url || t('не задан');
  }

  const nodes = group(t('Обновления программы'), [
    lineRow('Zelvora', status, buttons),
    row(
      t('Обновлять автоматически'),
      t('Новая версия скачивается в фоне, а ставится, когда перезапустишь программу или закроешь её.'),
      switches.autoUpdate,
    ),
    row(
      t('Анонимная статистика'),
      t(
        'При проверке обновлений отправляются только случайный номер установки и версия программы — так видно, сколько людей ею пользуется.',
      ),
      switches.usageStats,
    ),
    lineRow(t('Сервер обновлений'), server, btn(t('Изменить…'), changeUpdateUrl)),
  ]);
  return { nodes, render, focus: () => status.scrollIntoView({ block: 'center' }) };
}
