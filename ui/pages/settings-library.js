// The library's rows of the settings page (its size and folder, everything on or off) and the danger
// zone that takes every mod out of the game.
import { h, confirmDialog, fmtSize, t, plural } from '../ui.js';
import { btn, row, lineRow, group } from './settings-rows.js';

export function librarySection({ call }) {
  const size = h('div', { class: 'set-value' });

  async function removeAll() {
    const ok = await confirmDialog({
      title: t('Убрать все моды из игры?'),
      text: t('Dota станет полностью чистой. Твои моды останутся в программе.'),
      ok: t('Убрать'),
      danger: true,
    });
    if (ok) call('removeFromGame');
  }

  const nodes = [
    ...group(t('Библиотека'), [
      lineRow(
        t('Моды на диске'),
        size,
        btn(t('Открыть'), () => call('openLibraryFolder', null), { ico: 'folder' }),
      ),
      row(
        t('Включить или выключить всё'),
        t('Для текущего профиля'),
        btn(t('Включить все'), () => call('setAll', true)),
        btn(t('Выключить все'), () => call('setAll', false)),
      ),
    ]),
    ...group(
      t('Если что-то пошло не так'),
      [
        row(
          t('Убрать все моды из игры'),
          t(
            'Удаляет файлы модов из Dota и возвращает gameinfo.gi как было. Библиотека и профили сохранятся — включишь обратно в один клик.',
          ),
          btn(t('Убрать'), removeAll, { danger: true }),
        ),
      ],
      true,
    ),
  ];

  const render = (v) => {
    size.textContent = plural(v.totals?.mods || 0, 'мод', 'мода', 'модов') + ', ' + fmtSize(v.totals?.size || 0);
  };
  return { nodes, render };
}
