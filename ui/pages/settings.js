// "Настройки": the user's configuration, redrawn from every view. Each change is one `updateSettings`
// with one key; the page keeps no settings of its own. Each section is a module of its own
// (settings-*.js) that makes its rows and redraws them from the view.
import { h, icon, t, put, fill } from '../ui.js';
import { row, group, switchesOf } from './settings-rows.js';
import { gameSection } from './settings-game.js';
import { lookSection } from './settings-look.js';
import { updatesSection } from './settings-updates.js';
import { backupSection } from './settings-backup.js';
import { librarySection } from './settings-library.js';

// The switches of the automation and tray groups: key, start state, label, whether only `false`
// counts as off.
const SWITCHES = [
  ['autoRepair', true, t('Авто-починка'), false],
  ['notifications', true, t('Уведомления'), false],
  ['closeToTray', true, t('Сворачивать в трей'), false],
  ['autostart', false, t('Запуск при входе в систему'), false],
  ['autoUpdateMods', false, t('Обновлять моды из каталога'), false],
];

// The banner shown when the program runs from its build folder rather than an installed copy.
function installBanner(inst) {
  if (inst.packaged !== true || inst.installed) return '';
  return h(
    'div',
    { class: 'banner warn' },
    icon('warning', 18),
    h(
      'div',
      { class: 'banner-text' },
      h('div', { class: 'banner-title' }, t('Программа запущена не из установленной копии')),
      h(
        'div',
        { class: 'banner-sub' },
        t(
          'Сейчас работает файл из папки сборки ({0}). Установи Zelvora через установщик — тогда он появится в меню приложений и будет обновляться сам.',
          inst.exe,
        ),
      ),
    ),
  );
}

export function mount(ctx) {
  const { content, toolbar, store, call } = ctx;
  const set = (key, value) => call('updateSettings', { [key]: value });
  const parts = { call, store, set };
  const { switches, sync } = switchesOf(set, SWITCHES);
  const game = gameSection(parts);
  const look = lookSection(parts);
  const updates = updatesSection(parts);
  const backup = backupSection(parts);
  const library = librarySection(parts);
  const banners = h('div', { class: 'banners' });
  const version = h('div', { class: 'muted' });

  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Настройки')),
      h('div', { class: 'tb-sub' }, t('Игра, автоматика и внешний вид')),
    ),
  );

  put(
    content,
    banners,
    game.nodes,
    group(t('Автоматика'), [
      row(
        t('Авто-починка после обновлений'),
        t(
          'После патча Dota программа сама всё восстановит: пересоберёт английский текст или вернёт строку в gameinfo (в старом способе). Работает, пока программа открыта или в трее.',
        ),
        switches.autoRepair,
      ),
      row(
        t('Уведомления на рабочем столе'),
        t('Сообщать, когда моды починены, установлены или применены после закрытия игры.'),
        switches.notifications,
      ),
      row(
        t('Обновлять моды из каталога'),
        t('Когда в каталоге выходит новая версия скачанного мода, программа обновит его сама при запуске.'),
        switches.autoUpdateMods,
      ),
    ]),
    group(t('Трей'), [
      row(
        t('Сворачивать в трей при закрытии'),
        t(
          'Крестик прячет окно к значку возле часов — авто-починка продолжает работать. Выйти можно через меню значка.',
        ),
        switches.closeToTray,
      ),
      row(
        t('Запускать при входе в систему'),
        t('Программа тихо стартует в трее и сразу чинит моды после обновлений Dota.'),
        switches.autostart,
      ),
    ]),
    look.nodes,
    updates.nodes,
    backup.nodes,
    library.nodes,
    h(
      'div',
      { class: 'about' },
      h('img', { src: 'assets/icon.png', alt: '' }),
      h('div', null, h('b', null, 'Zelvora'), version),
    ),
  );

  function render(v) {
    if (!v) return;
    const s = v.settings || {};
    game.render(v);
    sync(s);
    look.render(s);
    library.render(v);
    version.textContent = t('Версия ') + (v.version ?? '');
    updates.render(v);
    fill(banners, installBanner(v.install || {}));
  }

  render(store.view);
  const off = store.subscribe(render);

  return {
    destroy: off,
    async action(a) {
      if (typeof a !== 'string') return;
      if (a.startsWith('restore:')) await backup.openFile(a.slice(8));
      else if (a === 'updates') updates.focus();
    },
  };
}
