// "Dota 2" of the settings page: the game folder, how mods are mounted, the connection line and the
// mods' folder in the game.
import { h, t, fill } from '../ui.js';
import { btn, lineRow } from './settings-rows.js';
import { mountMethod } from './settings-mount.js';

export function shortPath(p) {
  if (!p) return '';
  p = String(p);
  return p.length <= 64 ? p : p.slice(0, 3) + '…' + p.slice(-58);
}

// Tone and text of the connection line.
export function connectionState(v) {
  const s = v.status || {};
  const language = s.mount === 'language';
  let r = ['ok', language ? t('Через папку {0} — Dota видит моды', s.folderName) : t('Подключено через gameinfo.gi')];
  if (s.found === false) r = ['bad', t('Dota не найдена')];
  else if (language && !s.connected)
    r = ['warn', t('Моды лежат в {0}, осталось поставить параметр запуска', s.folderName)];
  else if (!s.connected && (v.totals?.enabled || 0) !== 0) {
    r = ['warn', s.running ? t('Не подключено (закрой Dota)') : t('Не подключено — нажми «Проверить»')];
  } else if (!s.connected) r = ['idle', t('Не требуется — моды выключены')];
  return r;
}

export function gameSection(parts) {
  const { call } = parts;
  const gameDir = h('div', { class: 'set-value mono' });
  const modFolder = h('div', { class: 'set-value mono' });
  const conn = h('div', { class: 'set-status' });
  const method = mountMethod(parts);
  const card = h(
    'div',
    { class: 'card group' },
    lineRow(
      t('Папка игры'),
      gameDir,
      btn(t('Найти'), () => call('autoFindGameDir'), { ico: 'search' }),
      btn(t('Изменить…'), () => call('pickGameDir')),
    ),
    method.el,
    lineRow(
      t('Подключение модов'),
      conn,
      btn(t('Проверить'), () => call('repairNow'), { ico: 'refresh' }),
    ),
    lineRow(
      t('Папка модов в игре'),
      modFolder,
      btn(t('Открыть'), () => call('openModFolder'), { ico: 'folder' }),
    ),
  );

  function render(v) {
    const st = v.status || {};
    method.render(v);
    gameDir.textContent = st.gameDir ? shortPath(st.gameDir) : t('Не найдена');
    gameDir.title = st.gameDir || '';
    gameDir.classList.toggle('bad', !st.gameDir);
    modFolder.textContent = st.modFolder ? shortPath(st.modFolder) : '—';
    modFolder.title = st.modFolder || '';
    const [tone, text] = connectionState(v);
    fill(conn, h('span', { class: 'dot ' + tone }), h('span', null, text));
  }

  return { nodes: [h('div', { class: 'group-title' }, 'Dota 2'), card], render };
}
