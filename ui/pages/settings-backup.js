// "Резервная копия" of the settings page: a backup file of every mod and profile, saved or restored,
// and the daily snapshots of the list.
import { menuFor, confirmDialog, toast, t, plural } from '../ui.js';
import { btn, row, group } from './settings-rows.js';
import { restoreSheet } from './settings-restore.js';

async function snapshotMenu(call, button) {
  const list = await call('autoBackups');
  if (!Array.isArray(list) || !list.length) {
    toast(t('Ежедневных копий пока нет — первая появится сегодня'), 'info');
    return;
  }
  menuFor(
    button,
    list.map((b) => ({
      label: t('{0} · {1}', b.day, plural(b.mods ?? 0, 'мод', 'мода', 'модов')),
      icon: 'history',
      onClick: async () => {
        const ok = await confirmDialog({
          title: t('Вернуть список модов за {0}?', b.day),
          text: t('Порядок, профили и включённые моды станут как в тот день. Это тоже можно отменить.'),
          ok: t('Вернуть'),
        });
        if (ok) call('restoreAutoBackup', b.id);
      },
    })),
  );
}

export function backupSection({ call }) {
  const dayBtn = btn(t('Вернуть день…'), () => snapshotMenu(call, dayBtn), { ico: 'history' });
  const nodes = group(t('Резервная копия'), [
    row(
      t('Все моды и профили в один файл'),
      t(
        'Сохрани копию перед переустановкой системы или чтобы перенести моды на другой ПК. Открывается двойным кликом.',
      ),
      btn(t('Сохранить…'), () => call('backupExport'), { ico: 'archive' }),
      btn(t('Восстановить…'), async () => {
        const info = await call('backupPick');
        if (info) restoreSheet(info, call);
      }),
    ),
    row(
      t('Ежедневная копия списка'),
      t('Каждый день программа сама запоминает порядок, профили и что было включено (без файлов модов).'),
      dayBtn,
    ),
  ]);
  // A backup file opened with the program.
  const openFile = async (file) => {
    const info = await call('backupInfo', file);
    if (info) restoreSheet(info, call);
  };
  return { nodes, openFile };
}
