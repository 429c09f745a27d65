// "Миникарта и консоль": the console options the program writes into the game's autoexec.cfg, built
// from the back end's option table, and the player's own commands.
import { h, icon, toggle, t, put, fill } from '../ui.js';
import { setRow, banner } from './tools-parts.js';
import { requestInto } from './tools-load.js';

const hex2 = (n) =>
  Math.max(0, Math.min(255, Math.round(Number(n) || 0)))
    .toString(16)
    .padStart(2, '0');
const toHex = (rgb) => '#' + (Array.isArray(rgb) ? rgb : [0, 0, 0]).slice(0, 3).map(hex2).join('');
const fromHex = (s) => [1, 3, 5].map((i) => parseInt(String(s).slice(i, i + 2), 16) || 0);

export function consoleView(body, { call, request }) {
  const banners = h('div', { class: 'tools-banners' });
  const card = h('div', { class: 'card group' });
  const extra = h('textarea', {
    class: 'field area',
    rows: 4,
    spellcheck: 'false',
    placeholder: t('Свои команды, по одной в строке (например: dota_hud_healthbar_number 1)'),
  });
  const fileLine = h('div', { class: 'set-desc mono' });
  const rows = [];
  const save = () => {
    const settings = {};
    for (const r of rows) settings[r.key] = { on: r.sw.classList.contains('on'), value: r.read() };
    call('consoleSave', settings, extra.value);
  };
  // Saving waits for the saved options: an empty form would write over them.
  const saveBtn = h(
    'button',
    { class: 'btn primary', type: 'button', disabled: true, onclick: save },
    icon('check', 15),
    t('Сохранить'),
  );
  put(
    body,
    banners,
    card,
    h('div', { class: 'group-title' }, t('Свои команды')),
    h('div', { class: 'card group pad' }, extra, fileLine),
    h('div', { class: 'tools-actions' }, saveBtn),
  );

  function draw(d) {
    fill(card);
    const saved = d.settings || {};
    for (const o of d.options || []) {
      const s = saved[o.key];
      let control = null,
        read = () => 1;
      if (o.type === 'color') {
        const c = h('input', { type: 'color', class: 'color' });
        c.value = toHex(s?.value ?? o.def);
        control = c;
        read = () => fromHex(c.value);
      } else if (o.type === 'range') {
        const r = h('input', { type: 'range', min: o.min, max: o.max, step: o.step });
        r.value = s?.value ?? o.def;
        const val = h('span', { class: 'range-val' }, r.value);
        r.addEventListener('input', () => {
          val.textContent = r.value;
        });
        control = h('div', { class: 'range' }, r, val);
        read = () => Number(r.value);
      }
      const sw = toggle(!!s?.on, null, { label: o.label });
      rows.push({ key: o.key, sw, read });
      put(card, setRow('', o.label, [h('code', null, o.convar), o.desc ? ' — ' + o.desc : null], control, sw));
    }
    extra.value = d.extra || '';
    fileLine.textContent = d.file ? t('Файл: {0}', d.file) : '';
    const text =
      t(
        'Это обычные команды консоли Dota: цвета и размеры на миникарте, FPS. Программа пишет их в autoexec.cfg — Dota выполняет его при запуске.',
      ) +
      (d.execInLaunch
        ? ''
        : ' ' + t('Если настройки не применятся — добавь +exec autoexec.cfg в параметры запуска Steam.'));
    fill(banners, banner(t('Только то, что разрешено в игре'), text));
    saveBtn.disabled = false;
  }

  return requestInto(card, {
    request,
    method: 'consoleGet',
    draw,
    art: 'settings',
    title: t('Не получилось прочитать настройки консоли'),
  });
}
