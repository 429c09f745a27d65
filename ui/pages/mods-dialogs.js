// The mods page's small dialogs: adding by link, renaming, removing. A dialog for a mod the view no
// longer has opens nothing.
import { confirmDialog, promptDialog, toast, t } from '../ui.js';

export async function linkDialog(call) {
  const r = await promptDialog({
    title: t('Добавить по ссылке'),
    text: t('Прямая ссылка на .zip или .vpk. Также подходят GitHub, Яндекс Диск, Google Диск, Dropbox и Hugging Face.'),
    placeholder: 'https://…',
    ok: t('Скачать'),
  });
  if (r) call('importLink', r.value);
}

export async function renameDialog(m, call) {
  if (!m) return;
  const r = await promptDialog({ title: t('Название мода'), value: m.name, ok: t('Сохранить') });
  if (r) call('rename', m.id, r.value);
}

export async function removeDialog(m, call) {
  if (!m) return;
  const ok = await confirmDialog({
    title: t('Удалить «{0}»?', m.name),
    danger: true,
    ok: t('Удалить'),
    text: t(
      'Мод пропадёт из игры и из библиотеки. Две недели его можно вернуть кнопкой «Отменить» или в истории изменений.',
    ),
  });
  if (!ok) return;
  await call('remove', m.id);
  toast(t('«{0}» удалён', m.name), 'success');
}
