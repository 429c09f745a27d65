// "Настройки": the user's configuration, redrawn from every view. Each change is one `updateSettings`
// with one key; the page keeps no settings of its own.
import { h, icon, toggle, setToggle, segmented, menuFor, sheet, confirmDialog, promptDialog, toast,
  fmtSize, locale, t, plural } from '../ui.js';
import { showWhatsNew } from '../app.js';

export const STYLES = [
  { value: 'kestrow', name: 'Kestrow', desc: t('Как на сайте Kestrow') },
  { value: 'glass', name: t('Стекло'), desc: t('Liquid Glass поверх обоев') },
  { value: 'classic', name: t('Классика'), desc: t('Сплошной macOS, без прозрачности') },
  { value: 'dota', name: 'Dota', desc: t('Тёмный игровой стиль') },
  { value: 'float', name: t('Плавающая панель'), desc: t('Вкладки сверху, как на iPad') },
];

export const WALLS = [
  ['aurora', t('Аврора')], ['nebula', t('Туманность')], ['sunset', t('Закат')],
  ['ocean', t('Океан')], ['midnight', t('Полночь')], ['graphite', t('Графит')],
];

export const ACCENTS = [
  ['blue', t('Синий')], ['purple', t('Фиолетовый')], ['pink', t('Розовый')], ['red', t('Красный')],
  ['orange', t('Оранжевый')], ['green', t('Зелёный')], ['teal', t('Бирюзовый')],
];

// key, start state, label, whether only `false` counts as off
const SWITCHES = [
  ['autoRepair', true, t('Авто-починка'), false],
  ['notifications', true, t('Уведомления'), false],
  ['closeToTray', true, t('Сворачивать в трей'), false],
  ['autostart', false, t('Запуск при входе в систему'), false],
  ['autoUpdate', true, t('Обновлять автоматически'), true],
  ['usageStats', true, t('Анонимная статистика'), true],
  ['autoUpdateMods', false, t('Обновлять моды из каталога'), false],
  ['liquid', true, t('Преломление стекла'), false],
];

export function shortPath(p) {
  if (!p) return '';
  p = String(p);
  return p.length <= 64 ? p : p.slice(0, 3) + '…' + p.slice(-58);
}

const clock = (ms) => (ms ? new Date(ms).toLocaleTimeString(locale(), { hour: '2-digit', minute: '2-digit' }) : '');

// The update status line: tone and text.
export function updateState(u, version) {
  const st = u?.status;
  const checked = clock(u?.checkedAt);
  switch (st) {
    case 'dev': return ['idle', t('Обновления работают только в установленной программе')];
    case 'checking': return ['busy', t('Проверяю обновления…')];
    case 'none': return ['ok', t('Версия {0} — последняя (проверено в {1})', version, checked)];
    case 'available': return ['ok', t('Есть версия {0}', u.version)];
    case 'downloading': return ['busy', t('Скачиваю версию {0}: {1}%', u.version, u.progress || 0)];
    case 'ready': return ['ok', t('Версия {0} скачана — перезапусти программу', u.version)];
    case 'error': return ['warn', t('{0} (проверено в {1})', u.error || t('Не получилось проверить'), checked)];
    default: return ['idle', t('Версия {0}', version)];
  }
}

// Tone and text of the connection line.
export function connectionState(v) {
  const s = v.status || {};
  const language = s.mount === 'language';
  let r = ['ok', language ? t('Через папку {0} — Dota видит моды', s.folderName) : t('Подключено через gameinfo.gi')];
  if (s.found === false) r = ['bad', t('Dota не найдена')];
  else if (language && !s.connected) r = ['warn', t('Моды лежат в {0}, осталось поставить параметр запуска', s.folderName)];
  else if (!s.connected && (v.totals?.enabled || 0) !== 0) {
    r = ['warn', s.running ? t('Не подключено (закрой Dota)') : t('Не подключено — нажми «Проверить»')];
  } else if (!s.connected) r = ['idle', t('Не требуется — моды выключены')];
  return r;
}

// Tone and text of the launch-option line.
export function launchState(L) {
  if (!L) return ['warn', t('Проверяю…')];
  const tone = L.ok ? 'ok' : 'warn';
  if (L.ok && L.viaSteam) return [tone, t('Язык Dota в Steam — {0}, всё подходит', String(L.required || '').split(' ')[1] || '')];
  if (L.ok) return [tone, t('Стоит {0} — всё подходит', L.required)];
  if (L.given) return [tone, t('Сейчас стоит -language {0} — замени на {1}', L.given, L.required)];
  return [tone, t('Добавь {0}', L.required)];
}

const dateTime = (ms) => new Date(ms).toLocaleString(locale(), {
  day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit',
});

const btn = (label, onClick, { ico, primary = false, danger = false, title } = {}) => h('button', {
  class: 'btn small' + (primary ? ' primary' : '') + (danger ? ' danger' : ''), type: 'button', title, onclick: onClick,
}, ico ? icon(ico, 14) : null, label);

function row(title, desc, ...controls) {
  const descEl = desc === null ? null : h('div', { class: 'set-desc' }, desc);
  const el = h('div', { class: 'set-row' },
    h('div', { class: 'set-text' }, h('div', { class: 'set-title' }, title), descEl),
    h('div', { class: 'set-control' }, controls));
  el.desc = descEl;
  return el;
}

const group = (title, rows, danger = false) => [
  h('div', { class: danger ? 'group-title danger' : 'group-title' }, title),
  h('div', { class: 'card group' }, rows),
];

// The sheet of a backup file: what it holds and whether its settings come back too.
export function restoreSheet(info, call) {
  if (!info || !info.ok) {
    toast(info?.error || t('Не получилось прочитать копию'), 'error');
    return null;
  }
  const withSettings = toggle(true, null, { label: t('Вернуть и настройки') });
  const names = (info.profiles || []).map((p) => (typeof p === 'string' ? p : p?.name)).filter(Boolean);
  const kv = (k, v) => h('div', { class: 'kv-cell' }, h('div', { class: 'kv-value' }, String(v)), h('div', { class: 'kv-key' }, k));
  let s = null;
  s = sheet(h('div', { class: 'restore' },
    h('div', { class: 'sheet-head' },
      h('div', { class: 'wn-icon sheet-head-icon' }, icon('archive', 26)),
      h('div', { class: 'sheet-head-text' },
        h('h2', null, t('Восстановить из копии')),
        h('div', { class: 'sheet-sub' }, t('{0} · Zelvora {1} · {2}', info.createdAt ? dateTime(info.createdAt) : '', info.version ?? '', fmtSize(info.size)))),
      h('button', { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18))),
    h('div', { class: 'kv restore-kv' },
      kv(t('Модов в копии'), info.mods ?? 0), kv(t('Новых для этого ПК'), info.newMods ?? 0),
      kv(t('Профили'), names.length ? names.join(', ') : '—')),
    h('p', { class: 'restore-note' }, t('Моды, которых здесь нет, добавятся. Профили и порядок станут как в копии. Твои моды, которых нет в копии, останутся (выключенными в её профилях).')),
    row(t('Вернуть и настройки'), t('Оформление, язык, способ подключения. Папка игры останется своя.'), withSettings),
    h('div', { class: 'actions' },
      h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
      h('button', { class: 'btn primary', type: 'button', onclick: () => {
        s.close();
        call('backupImport', info.file, withSettings.classList.contains('on'));
      } }, t('Восстановить')))));
  return s;
}

export function mount(ctx) {
  const { content, toolbar, store, call } = ctx;
  const el = {};
  let mountCtl = null, langRows = [], gameLangList = null, languages = null;
  let wallRow = null, liquidRow = null, updateBuiltFor = null;
  const switches = {};

  const set = (key, value) => call('updateSettings', { [key]: value });
  const sw = ([key, start, label]) => (switches[key] = toggle(start, (on) => set(key, on), { label }));
  for (const s of SWITCHES) sw(s);

  toolbar.append(h('div', { class: 'tb-title' }, h('h1', { class: 'page-title' }, t('Настройки')),
    h('div', { class: 'tb-sub' }, t('Игра, автоматика и внешний вид'))));

  // ---- Dota 2
  el.banners = h('div', { class: 'banners' });
  el.gameDir = h('div', { class: 'set-value mono' });
  el.modFolder = h('div', { class: 'set-value mono' });
  el.conn = h('div', { class: 'set-status' });
  el.mountRow = row(t('Как подключать моды'), '');
  el.connRow = row(t('Подключение модов'), null, btn(t('Проверить'), () => call('repairNow'), { ico: 'refresh' }));
  el.connRow.querySelector('.set-text').append(el.conn);
  const gameRow = row(t('Папка игры'), null,
    btn(t('Найти'), () => call('autoFindGameDir'), { ico: 'search' }), btn(t('Изменить…'), () => call('pickGameDir')));
  gameRow.querySelector('.set-text').append(el.gameDir);
  const modRow = row(t('Папка модов в игре'), null, btn(t('Открыть'), () => call('openModFolder'), { ico: 'folder' }));
  modRow.querySelector('.set-text').append(el.modFolder);
  el.dotaCard = h('div', { class: 'card group' }, gameRow, el.mountRow, el.connRow, modRow);

  // ---- look
  const lang = document.documentElement.lang === 'en' ? 'en' : 'ru';
  const picker = h('div', { class: 'ui-picker' }, STYLES.map((s) => h('button', {
    class: 'ui-option', type: 'button', dataset: { uiOption: s.value }, onclick: () => set('ui', s.value),
  }, h('div', { class: 'ui-thumb ui-thumb-' + s.value }), h('b', null, s.name), h('div', { class: 'd' }, s.desc))));
  el.accents = h('div', { class: 'accents' }, ACCENTS.map(([value, name]) => h('button', {
    class: 'accent-dot', type: 'button', dataset: { accentOption: value }, title: name, 'aria-label': name, onclick: () => set('accent', value),
  })));
  el.accentRow = row(t('Акцентный цвет'), '', el.accents);
  el.themeRow = row(t('Тема'), t('Системная — как на рабочем столе'));
  el.lookCard = h('div', { class: 'card group' },
    row(t('Язык программы'), t('Русский / English'), segmented([{ value: 'ru', label: t('Русский') }, { value: 'en', label: 'English' }], lang, (v) => set('uiLang', v))),
    picker, el.themeRow, el.accentRow);

  // ---- updates
  el.updDot = h('span', { class: 'dot' });
  el.updText = h('span');
  el.updStatus = h('div', { class: 'set-status' }, el.updDot, el.updText);
  el.updButtons = h('div', { class: 'btn-pair' });
  const updRow = row('Zelvora', null, el.updButtons);
  updRow.querySelector('.set-text').append(el.updStatus);
  el.server = h('div', { class: 'set-desc mono' });
  const serverRow = row(t('Сервер обновлений'), null, btn(t('Изменить…'), changeUpdateUrl));
  serverRow.querySelector('.set-text').append(el.server);

  // ---- library
  el.libSize = h('div', { class: 'set-value' });
  const libRow = row(t('Моды на диске'), null, btn(t('Открыть'), () => call('openLibraryFolder', null), { ico: 'folder' }));
  libRow.querySelector('.set-text').append(el.libSize);
  const dayBtn = btn(t('Вернуть день…'), () => autoBackupMenu(dayBtn), { ico: 'history' });

  el.version = h('div', { class: 'muted' });
  content.append(
    el.banners,
    h('div', { class: 'group-title' }, 'Dota 2'), el.dotaCard,
    ...group(t('Автоматика'), [
      row(t('Авто-починка после обновлений'), t('После патча Dota программа сама всё восстановит: пересоберёт английский текст или вернёт строку в gameinfo (в старом способе). Работает, пока программа открыта или в трее.'), switches.autoRepair),
      row(t('Уведомления на рабочем столе'), t('Сообщать, когда моды починены, установлены или применены после закрытия игры.'), switches.notifications),
      row(t('Обновлять моды из каталога'), t('Когда в каталоге выходит новая версия скачанного мода, программа обновит его сама при запуске.'), switches.autoUpdateMods),
    ]),
    ...group(t('Трей'), [
      row(t('Сворачивать в трей при закрытии'), t('Крестик прячет окно к значку возле часов — авто-починка продолжает работать. Выйти можно через меню значка.'), switches.closeToTray),
      row(t('Запускать при входе в систему'), t('Программа тихо стартует в трее и сразу чинит моды после обновлений Dota.'), switches.autostart),
    ]),
    h('div', { class: 'group-title' }, t('Внешний вид')), el.lookCard,
    ...group(t('Обновления программы'), [
      updRow,
      row(t('Обновлять автоматически'), t('Новая версия скачивается в фоне, а ставится, когда перезапустишь программу или закроешь её.'), switches.autoUpdate),
      row(t('Анонимная статистика'), t('При проверке обновлений отправляются только случайный номер установки и версия программы — так видно, сколько людей ею пользуется.'), switches.usageStats),
      serverRow,
    ]),
    ...group(t('Резервная копия'), [
      row(t('Все моды и профили в один файл'), t('Сохрани копию перед переустановкой системы или чтобы перенести моды на другой ПК. Открывается двойным кликом.'),
        btn(t('Сохранить…'), () => call('backupExport'), { ico: 'archive' }),
        btn(t('Восстановить…'), async () => { const info = await call('backupPick'); if (info) restoreSheet(info, call); })),
      row(t('Ежедневная копия списка'), t('Каждый день программа сама запоминает порядок, профили и что было включено (без файлов модов).'), dayBtn),
    ]),
    ...group(t('Библиотека'), [
      libRow,
      row(t('Включить или выключить всё'), t('Для текущего профиля'),
        btn(t('Включить все'), () => call('setAll', true)), btn(t('Выключить все'), () => call('setAll', false))),
    ]),
    ...group(t('Если что-то пошло не так'), [
      row(t('Убрать все моды из игры'), t('Удаляет файлы модов из Dota и возвращает gameinfo.gi как было. Библиотека и профили сохранятся — включишь обратно в один клик.'),
        btn(t('Убрать'), removeAll, { danger: true })),
    ], true),
    h('div', { class: 'about' }, h('img', { src: 'assets/icon.png', alt: '' }), h('div', null, h('b', null, 'Zelvora'), el.version)),
  );

  async function removeAll() {
    const ok = await confirmDialog({ title: t('Убрать все моды из игры?'), text: t('Dota станет полностью чистой. Твои моды останутся в программе.'), ok: t('Убрать'), danger: true });
    if (ok) call('removeFromGame');
  }

  async function changeUpdateUrl() {
    const v = store.view || {};
    const start = v.settings?.updateUrl || v.update?.url || '';
    const r = await promptDialog({
      title: t('Сервер обновлений'), text: t('Адрес папки, где лежат latest.yml и установщик. Пусто — сервер по умолчанию.'),
      value: start, placeholder: 'http://127.0.0.1:8790/', ok: t('Сохранить'), allowEmpty: true,
    });
    if (r) set('updateUrl', r.value.trim());
  }

  async function autoBackupMenu(button) {
    const list = await call('autoBackups');
    if (!Array.isArray(list) || !list.length) {
      toast(t('Ежедневных копий пока нет — первая появится сегодня'), 'info');
      return;
    }
    menuFor(button, list.map((b) => ({
      label: t('{0} · {1}', b.day, plural(b.mods ?? 0, 'мод', 'мода', 'модов')), icon: 'history',
      onClick: async () => {
        const ok = await confirmDialog({ title: t('Вернуть список модов за {0}?', b.day), text: t('Порядок, профили и включённые моды станут как в тот день. Это тоже можно отменить.'), ok: t('Вернуть') });
        if (ok) call('restoreAutoBackup', b.id);
      },
    })));
  }

  function fillLanguages() {
    if (!gameLangList || !Array.isArray(languages)) return;
    gameLangList.replaceChildren(...languages.map((l) => h('option', { value: l.id }, l.id === 'english' ? t('English (через голландский)') : l.label)));
  }

  function renderMount(v) {
    const s = v.settings || {};
    const method = s.mount === 'gameinfo' ? 'gameinfo' : 'language';
    if (!mountCtl) {
      mountCtl = segmented([{ value: 'language', label: t('Через язык игры') }, { value: 'gameinfo', label: t('Через gameinfo') }], method, (m) => set('mount', m));
      el.mountRow.querySelector('.set-control').append(mountCtl);
    }
    el.mountRow.desc.textContent = method === 'language'
      ? t('Безопасно: моды кладутся в папку языка игры, файлы Valve не меняются — ошибок VAC из-за модов нет.')
      : t('Старый способ: строка в gameinfo.gi. Может вызывать ошибку VAC при поиске матча — лучше «Через язык игры».');
    for (const r of langRows) r.remove();
    langRows = [];
    if (method === 'gameinfo') return;
    if (!gameLangList) {
      gameLangList = h('select', { class: 'select' });
      gameLangList.addEventListener('change', () => set('gameLang', gameLangList.value));
      fillLanguages();
    }
    const gameLang = s.gameLang || 'english';
    if (gameLangList.value !== gameLang) gameLangList.value = gameLang;
    const L = v.status?.launch || null;
    const [tone, text] = launchState(L);
    const required = L?.required ?? '';
    const buttons = [];
    if (!L?.ok) {
      buttons.push(btn(t('Прописать сам'), () => call('setLaunchOption'), { ico: 'wand', primary: true,
        title: t('Программа сама запишет параметр в настройки Steam. Если Steam открыт — он закроется и откроется снова.') }));
    }
    buttons.push(btn(L ? required : t('Скопировать'), async () => {
      await call('copyText', required);
      toast(t('Скопировано — вставь в Steam → Dota 2 → Свойства → Параметры запуска'), 'success');
    }, { ico: 'copy' }));
    buttons.push(h('button', { class: 'icon-btn small', type: 'button', title: t('Проверить ещё раз'), onclick: () => call('recheckLaunch') }, icon('refresh', 14)));
    const launchRow = row(t('Параметр запуска Steam'), null, buttons);
    launchRow.classList.add('launch-row');
    launchRow.querySelector('.set-text').append(h('div', { class: 'set-status' }, h('span', { class: 'dot ' + tone }), h('span', null, text)));
    langRows.push(row(t('Язык игры'), t('Моды кладутся в папку этого языка'), gameLangList), launchRow);
    if (gameLang === 'english') {
      const files = v.status?.englishFix?.files;
      langRows.push(row(t('Английский текст'), v.status?.englishFix
        ? t('Игра запускается «на голландском», но тексты — английские из твоей же Dota ({0} файлов). После патчей Dota пересобирается сама.', files ?? 0)
        : t('Соберётся из файлов твоей Dota при первом применении модов.'),
      btn(t('Пересобрать'), () => call('repairNow'), { ico: 'refresh' })));
    }
    el.mountRow.after(...langRows);
  }

  function renderUpdate(v) {
    const u = v.update || {};
    const [tone, text] = updateState(u, v.version);
    el.updDot.className = 'dot ' + (tone === 'accent' ? 'ok' : tone);
    el.updText.textContent = text;
    const key = `${u.status}|${u.version}`;
    if (key !== updateBuiltFor) {
      updateBuiltFor = key;
      const b = [];
      if (u.status === 'ready') b.push(btn(t('Перезапустить и обновить'), () => call('updateInstall'), { ico: 'update', primary: true }));
      else if (u.status === 'available') b.push(btn(t('Скачать'), () => call('updateDownload'), { ico: 'download', primary: true }));
      else if (u.status !== 'dev') {
        const check = btn(t('Проверить'), () => call('updateCheck'), { ico: 'refresh' });
        check.classList.add('update-check');
        b.push(check);
      }
      b.push(btn(t('Что нового'), () => showWhatsNew(true)));
      el.updButtons.replaceChildren(...b);
    }
    const check = el.updButtons.querySelector('.update-check');
    if (check) check.disabled = u.status === 'checking' || u.status === 'downloading';
    el.server.textContent = u.url || t('не задан');
  }

  function renderLook(s) {
    const ui = s.ui || 'kestrow';
    for (const b of picker.children) b.classList.toggle('active', b.dataset.uiOption === ui);
    const walls = ui === 'glass' || ui === 'float';
    if (walls && !wallRow) {
      const swatches = h('div', { class: 'swatches' }, WALLS.map(([value, name]) => h('button', {
        class: 'swatch', type: 'button', dataset: { wall: value }, title: name, 'aria-label': name, onclick: () => set('wallpaper', value),
      })));
      wallRow = row(t('Обои'), '', swatches);
      el.accentRow.after(wallRow);
    }
    if (wallRow) {
      wallRow.hidden = !walls;
      const wall = s.wallpaper || 'aurora';
      for (const b of wallRow.querySelectorAll('.swatch')) b.classList.toggle('active', b.dataset.wall === wall);
      wallRow.desc.textContent = (WALLS.find(([v]) => v === wall) || WALLS[0])[1];
    }
    if (ui === 'glass' && !liquidRow) {
      liquidRow = row(t('Преломление стекла'), t('Края боковой панели искажают фон, как линза в Liquid Glass.'), switches.liquid);
      (wallRow || el.accentRow).after(liquidRow);
    }
    if (liquidRow) liquidRow.hidden = ui !== 'glass';
    const accent = s.accent || 'blue';
    for (const b of el.accents.children) b.classList.toggle('active', b.dataset.accentOption === accent);
    el.accentRow.desc.textContent = (ACCENTS.find(([v]) => v === accent) || ACCENTS[0])[1];
    if (!el.theme) {
      el.theme = segmented([{ value: 'system', label: t('Системная') }, { value: 'light', label: t('Светлая') }, { value: 'dark', label: t('Тёмная') }],
        s.theme || 'system', (v) => set('theme', v));
      el.themeRow.querySelector('.set-control').append(el.theme);
    }
  }

  function render(v) {
    if (!v) return;
    const s = v.settings || {}, st = v.status || {};
    renderMount(v);
    el.gameDir.textContent = st.gameDir ? shortPath(st.gameDir) : t('Не найдена');
    el.gameDir.title = st.gameDir || '';
    el.gameDir.classList.toggle('bad', !st.gameDir);
    el.modFolder.textContent = st.modFolder ? shortPath(st.modFolder) : '—';
    el.modFolder.title = st.modFolder || '';
    const [tone, text] = connectionState(v);
    el.conn.replaceChildren(h('span', { class: 'dot ' + tone }), h('span', null, text));
    for (const [key, , , onlyFalseOff] of SWITCHES) {
      const on = onlyFalseOff ? s[key] !== false : !!s[key];
      if (switches[key].classList.contains('on') !== on) setToggle(switches[key], on);
    }
    renderLook(s);
    el.libSize.textContent = plural(v.totals?.mods || 0, 'мод', 'мода', 'модов') + ', ' + fmtSize(v.totals?.size || 0);
    el.version.textContent = t('Версия ') + (v.version ?? '');
    renderUpdate(v);
    const inst = v.install || {};
    el.banners.replaceChildren(inst.packaged === true && !inst.installed
      ? h('div', { class: 'banner warn' }, icon('warning', 18), h('div', { class: 'banner-text' },
        h('div', { class: 'banner-title' }, t('Программа запущена не из установленной копии')),
        h('div', { class: 'banner-sub' }, t('Сейчас работает файл из папки сборки ({0}). Установи Zelvora через установщик — тогда он появится в меню приложений и будет обновляться сам.', inst.exe))))
      : '');
  }

  call('languages').then((list) => {
    languages = Array.isArray(list) ? list : [];
    fillLanguages();
    const gl = store.view?.settings?.gameLang || 'english';
    if (gameLangList && store.view) gameLangList.value = gl;
  });

  render(store.view);
  const off = store.subscribe(render);

  return {
    destroy: off,
    async action(a) {
      if (typeof a !== 'string') return;
      if (a.startsWith('restore:')) {
        const info = await call('backupInfo', a.slice(8));
        if (info) restoreSheet(info, call);
      } else if (a === 'updates') {
        el.updStatus.scrollIntoView({ block: 'center' });
      }
    },
  };
}
