// What the mods page shows in place of the list: the ways to add a mod when the library is empty,
// "nothing found" when the filter or the search hides every mod.
import { h, icon, fill, t } from '../ui.js';

// `shown`: how many rows the list shows; `open`: the scan sheet and the link dialog.
export function drawEmpty(box, v, shown, query, { call, navigate, open }) {
  if (shown) {
    fill(box);
    box.hidden = true;
    return;
  }
  box.hidden = false;
  if (!(v.mods || []).length) {
    fill(
      box,
      h('div', { class: 'empty-art' }, icon('mods', 44)),
      h('div', { class: 'empty-title' }, t('Здесь пока пусто')),
      h('p', null, t('Перетащи .zip или .vpk прямо в окно, добавь мод по ссылке или выбери готовый в каталоге.')),
      h(
        'div',
        { class: 'empty-actions' },
        h(
          'button',
          { class: 'btn primary', type: 'button', onclick: () => navigate('wardrobe') },
          icon('wardrobe', 16),
          t('Открыть гардероб'),
        ),
        h(
          'button',
          { class: 'btn', type: 'button', onclick: () => open.scan() },
          icon('search', 16),
          t('Найти на компьютере'),
        ),
        h(
          'button',
          { class: 'btn', type: 'button', onclick: () => call('pickFiles') },
          icon('file', 16),
          t('Выбрать файлы'),
        ),
        h('button', { class: 'btn', type: 'button', onclick: () => open.link() }, icon('link', 16), t('По ссылке')),
      ),
    );
  } else {
    fill(
      box,
      h('div', { class: 'empty-art small' }, icon('search', 30)),
      h('div', { class: 'empty-title' }, t('Ничего не найдено')),
      h('p', null, query ? t('Попробуй другой запрос.') : t('В этом фильтре пока нет модов.')),
    );
  }
}
