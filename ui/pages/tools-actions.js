// "Быстрые действия": tiles for the common repairs and the game's folders.
import { h, icon, toast, t, put } from '../ui.js';

export function actionsView(body, { call, navigate }) {
  const folder = (kind) => async () => {
    if ((await call('openDotaFolder', kind)) !== true) toast(t('Папка не найдена'), 'error');
  };
  const tiles = [
    [
      'shield',
      t('Проверить файлы Dota'),
      t('Steam сверит файлы игры — помогает при ошибке VAC и вылетах'),
      () => call('verifyGame'),
    ],
    [
      'refresh',
      t('Переподключить моды'),
      t('Заново разложит моды и соберёт английский текст'),
      () => call('repairNow'),
    ],
    ['pulse', t('Проверить моды'), t('Какие моды могли сломаться после обновления Dota'), () => call('checkHealth')],
    [
      'history',
      t('История изменений'),
      t('Вернуть как было, если Dota стала вылетать'),
      () => navigate('mods', 'history'),
    ],
    ['folder', t('Папка игры'), t('dota 2 beta в Steam'), folder('game')],
    ['mods', t('Папка модов в игре'), t('Куда программа кладёт моды'), folder('mods')],
    ['settings', t('Папка конфигов'), t('game/dota/cfg — autoexec.cfg и другие'), folder('cfg')],
    ['image', t('Скриншоты Dota'), t('Снимки экрана, сделанные в Steam (F12)'), folder('screenshots')],
  ];
  put(
    body,
    h(
      'div',
      { class: 'actions-grid' },
      ...tiles.map(([ic, title, desc, run]) =>
        h(
          'button',
          { class: 'action-tile card', type: 'button', onclick: run },
          icon(ic, 22, 'action-ic'),
          h('b', null, title),
          h('span', { class: 'muted' }, desc),
        ),
      ),
    ),
  );
}
