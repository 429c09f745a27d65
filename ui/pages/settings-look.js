// "Внешний вид" of the settings page: the interface language, the look, the theme, the accent, and
// for the glass looks the wallpaper and the refraction switch (rows made when a look first needs them).
import { h, segmented, t, put } from '../ui.js';
import { row, switchesOf } from './settings-rows.js';

export const STYLES = [
  { value: 'kestrow', name: 'Kestrow', desc: t('Как на сайте Kestrow') },
  { value: 'glass', name: t('Стекло'), desc: t('Liquid Glass поверх обоев') },
  { value: 'classic', name: t('Классика'), desc: t('Сплошной macOS, без прозрачности') },
  { value: 'dota', name: 'Dota', desc: t('Тёмный игровой стиль') },
  { value: 'float', name: t('Плавающая панель'), desc: t('Вкладки сверху, как на iPad') },
];

export const WALLS = [
  ['aurora', t('Аврора')],
  ['nebula', t('Туманность')],
  ['sunset', t('Закат')],
  ['ocean', t('Океан')],
  ['midnight', t('Полночь')],
  ['graphite', t('Графит')],
];

export const ACCENTS = [
  ['blue', t('Синий')],
  ['purple', t('Фиолетовый')],
  ['pink', t('Розовый')],
  ['red', t('Красный')],
  ['orange', t('Оранжевый')],
  ['green', t('Зелёный')],
  ['teal', t('Бирюзовый')],
];

// Marks the chosen one of a table's buttons and names it in the row's description (the first entry
// stands for a value outside the table).
function mark(buttons, attr, table, value, desc) {
  for (const b of buttons) b.classList.toggle('active', b.dataset[attr] === value);
  desc.textContent = (table.find(([v]) => v === value) || table[0])[1];
}

export function lookSection({ set }) {
  const { switches, sync } = switchesOf(set, [['liquid', true, t('Преломление стекла'), false]]);
  let wallRow = null,
    liquidRow = null,
    theme = null;
  const lang = document.documentElement.lang === 'en' ? 'en' : 'ru';
  const picker = h(
    'div',
    { class: 'ui-picker' },
    STYLES.map((s) =>
      h(
        'button',
        {
          class: 'ui-option',
          type: 'button',
          dataset: { uiOption: s.value },
          onclick: () => set('ui', s.value),
        },
        h('div', { class: 'ui-thumb ui-thumb-' + s.value }),
        h('b', null, s.name),
        h('div', { class: 'd' }, s.desc),
      ),
    ),
  );
  const accents = h(
    'div',
    { class: 'accents' },
    ACCENTS.map(([value, name]) =>
      h('button', {
        class: 'accent-dot',
        type: 'button',
        dataset: { accentOption: value },
        title: name,
        'aria-label': name,
        onclick: () => set('accent', value),
      }),
    ),
  );
  const accentRow = row(t('Акцентный цвет'), '', accents);
  const themeRow = row(t('Тема'), t('Системная — как на рабочем столе'));
  const card = h(
    'div',
    { class: 'card group' },
    row(
      t('Язык программы'),
      t('Русский / English'),
      segmented(
        [
          { value: 'ru', label: t('Русский') },
          { value: 'en', label: 'English' },
        ],
        lang,
        (v) => set('uiLang', v),
      ),
    ),
    picker,
    themeRow,
    accentRow,
  );

  function render(s) {
    sync(s);
    const ui = s.ui || 'kestrow';
    for (const b of picker.children) b.classList.toggle('active', b.dataset.uiOption === ui);
    const walls = ui === 'glass' || ui === 'float';
    if (walls && !wallRow) {
      const swatches = h(
        'div',
        { class: 'swatches' },
        WALLS.map(([value, name]) =>
          h('button', {
            class: 'swatch',
            type: 'button',
            dataset: { wall: value },
            title: name,
            'aria-label': name,
            onclick: () => set('wallpaper', value),
          }),
        ),
      );
      wallRow = row(t('Обои'), '', swatches);
      accentRow.after(wallRow);
    }
    if (wallRow) {
      wallRow.hidden = !walls;
      mark(wallRow.querySelectorAll('.swatch'), 'wall', WALLS, s.wallpaper || 'aurora', wallRow.desc);
    }
    if (ui === 'glass' && !liquidRow) {
      liquidRow = row(
        t('Преломление стекла'),
        t('Края боковой панели искажают фон, как линза в Liquid Glass.'),
        switches.liquid,
      );
      (wallRow || accentRow).after(liquidRow);
    }
    if (liquidRow) liquidRow.hidden = ui !== 'glass';
    mark(accents.children, 'accentOption', ACCENTS, s.accent || 'blue', accentRow.desc);
    if (!theme) {
      theme = segmented(
        [
          { value: 'system', label: t('Системная') },
          { value: 'light', label: t('Светлая') },
          { value: 'dark', label: t('Тёмная') },
        ],
        s.theme || 'system',
        (v) => set('theme', v),
      );
      put(themeRow.querySelector('.set-control'), theme);
    }
  }

  return { nodes: [h('div', { class: 'group-title' }, t('Внешний вид')), card], render };
}
