// "Мои моды": the library in priority order with a switch per mod, filters, search, banners, profile
// chips, drag to reorder, the row menu, adding mods; and its sheets: details, history, scan.
import {
  h, icon, toggle, setToggle, thumb, fmtSize, menu, menuFor, sheet, confirmDialog, promptDialog, segmented,
  toast, t, plural, locale,
} from '../ui.js';

const FILTERS = () => [
  { value: 'all', label: t('Все') },
  { value: 'on', label: t('Включённые') },
  { value: 'off', label: t('Выключенные') },
  { value: 'conflicts', label: t('Конфликты') },
];

// Whether a mod passes the filter and the search (query already trimmed and lower-cased).
export function visible(m, filter, query) {
  if (filter === 'on' && !m.enabled) return false;
  if (filter === 'off' && m.enabled) return false;
  if (filter === 'conflicts' && !(m.enabled && ((m.losesTo || []).length || (m.beats || []).length))) return false;
  if (filter === 'problems' && !m.health) return false;
  if (query) {
    const text = [m.name, m.categoryLabel, ...(m.heroes || []).map((x) => x.name)].join(' ').toLowerCase();
    if (!text.includes(query)) return false;
  }
  return true;
}

function subLine(m) {
  const parts = [m.categoryLabel];
  const heroes = m.heroes || [];
  if (heroes.length === 1 && m.category === 'heroes') parts.push(heroes[0].name);
  parts.push(fmtSize(m.size));
  if (heroes.length === 1 && m.category !== 'heroes') parts.push(heroes[0].name);
  if (heroes.length > 1) parts.push(plural(heroes.length, 'герой', 'героя', 'героев'));
  if (m.hasMaps) parts.push(t('карта'));
  return parts.filter((p) => p !== undefined && p !== null && p !== '').join(' · ');
}

function pill(tone, iconName, text, tip, extra = {}) {
  return h('span', { class: `pill ${tone}${extra.cls ? ' ' + extra.cls : ''}`, title: tip || null, onclick: extra.onclick },
    iconName ? icon(iconName, 12) : null, text);
}

// The badge data of a row; its JSON form tells whether the holder must be rebuilt.
function badgesOf(m) {
  const out = [];
  const files = (n) => plural(n, 'файл', 'файла', 'файлов');
  if (m.enabled && (m.losesTo || []).length) {
    out.push(['warn', 'warning', t('Перекрыт'), m.losesTo.map((x) => t('Перекрыт модом «{0}» ({1})', x.name, files(x.count))).join('\n')]);
  } else if (m.enabled && (m.beats || []).length) {
    out.push(['soft', 'layers', t('Главнее'), m.beats.map((x) => t('Перекрывает «{0}» ({1})', x.name, files(x.count))).join('\n')]);
  }
  if (m.updatable) out.push(['accent', 'sparkles', t('Обновить'), t('Есть новая версия в каталоге'), 'update']);
  if (m.health?.verdict === 'outdated') {
    out.push(['bad', 'pulse', t('Устарел?'), t('Ни одного файла этого мода больше нет в текущей Dota — скорее всего, мод устарел и не работает.')]);
  } else if (m.health) {
    out.push(['warn', 'pulse', t('Мог сломаться'), t('После обновления Dota из игры пропали файлы, которые заменял этот мод ({0}). Часть мода может не работать.', m.health.lost)]);
  }
  if (m.overflow) out.push(['bad', null, t('Не поместился'), null]);
  if (m.merged && m.enabled) {
    out.push(['soft', 'layers', t('В общем файле'), t('Модов больше, чем мест в игре (98) — эти программа склеила в один общий файл. Работают как обычно.')]);
  }
  return out;
}

// The new order after moving one id to a place, or null when nothing moves.
export function moved(ids, id, target) {
  const from = ids.indexOf(id);
  if (from < 0 || target < 0 || target >= ids.length || target === from) return null;
  const out = ids.slice();
  out.splice(from, 1);
  out.splice(target, 0, id);
  return out;
}

export function mount(ctx) {
  const { content, toolbar, store, call, navigate } = ctx;
  const request = ctx.request || (async (...a) => ({ ok: true, value: await call(...a) }));
  let filter = 'all';
  let query = '';
  let problemsOffered;
  let dragging = null;
  let destroyed = false;
  // The order a drag has just shown, kept until the back end's next view (or its refusal).
  let shownOrder = null;
  const rows = new Map();

  const view = () => store.view;
  const modOf = (id) => (view()?.mods || []).find((m) => m.id === id) || null;

  // ---- toolbar
  const sub = h('div', { class: 'tb-sub' });
  const searchInput = h('input', { type: 'text', placeholder: t('Поиск'), spellcheck: 'false' });
  searchInput.addEventListener('input', () => { query = searchInput.value.trim().toLowerCase(); redraw(); });
  const undoBtn = h('button', { class: 'icon-btn no-drag', type: 'button', disabled: true, onclick: () => call('undo') }, icon('undo', 18));
  const moreBtn = h('button', { class: 'icon-btn no-drag', type: 'button', title: t('Ещё') }, icon('more', 18));
  moreBtn.addEventListener('click', () => menuFor(moreBtn, [
    { label: t('Включить все'), icon: 'checkCircle', onClick: () => call('setAll', true) },
    { label: t('Выключить все'), icon: 'power', onClick: () => call('setAll', false) },
    'sep',
    { label: t('История изменений…'), icon: 'history', onClick: () => historySheet() },
    { label: t('Проверить моды после патча'), icon: 'pulse', onClick: () => call('checkHealth') },
    'sep',
    { label: t('Открыть папку модов в игре'), icon: 'folder', onClick: () => call('openModFolder') },
    { label: t('Открыть библиотеку'), icon: 'folder', onClick: () => call('openLibraryFolder', null) },
  ]));
  const addBtn = h('button', { class: 'btn primary no-drag', type: 'button' }, icon('plus', 16), t('Добавить'), icon('chevronDown', 14, 'dim'));
  addBtn.addEventListener('click', () => menuFor(addBtn, [
    { label: t('Файлы с компьютера…'), icon: 'file', onClick: () => call('pickFiles') },
    { label: t('Папку с модами…'), icon: 'folder', onClick: () => call('pickFolderImport') },
    { label: t('Найти моды на компьютере…'), icon: 'search', onClick: () => scanSheet(call) },
    { label: t('По ссылке…'), icon: 'link', onClick: () => linkDialog() },
    'sep',
    { label: t('Выбрать в гардеробе'), icon: 'wardrobe', onClick: () => navigate('wardrobe') },
  ]));
  toolbar.append(
    h('div', { class: 'tb-title' }, h('h1', { class: 'page-title' }, t('Мои моды')), sub),
    h('div', { class: 'spacer' }),
    h('div', { class: 'tb-group tool-group no-drag' },
      h('label', { class: 'search no-drag' }, icon('search', 15), searchInput), undoBtn, moreBtn),
    addBtn,
  );

  // ---- content
  const banners = h('div', { class: 'banners' });
  const profileRow = h('div', { class: 'profile-row' });
  const filterBox = h('div', { class: 'filter-box' });
  const list = h('div', { class: 'list' });
  const listCard = h('div', { class: 'card list-card' }, list);
  const empty = h('div', { class: 'empty' });
  const hint = h('div', { class: 'hint' }, icon('layers', 15),
    h('span', null, t('Чем выше мод в списке, тем он главнее: если два мода меняют одно и то же, работает верхний. Перетаскивай строки за '),
      h('span', { class: 'kbd' }, '⠿'), t(', чтобы менять порядок.')));
  content.append(banners, h('div', { class: 'list-head' }, profileRow, filterBox), listCard, empty, hint);

  // ---- rows
  function buildRow(m) {
    const rec = { id: m.id, imageKey: null, badgeKey: null };
    rec.rank = h('span', { class: 'rank' });
    rec.thumbBox = h('div', { class: 'thumb-box' });
    rec.title = h('div', { class: 'row-title' });
    rec.sub = h('div', { class: 'row-sub' });
    rec.badges = h('div', { class: 'row-badges' });
    rec.sw = toggle(!!m.enabled, (on, el) => {
      rec.el.classList.toggle('off', !on);
      switchMod(rec.id, on, el);
    }, { label: t('Включить мод') });
    const grip = h('span', { class: 'grip', title: t('Перетащи, чтобы поменять приоритет') }, icon('grip', 16));
    grip.addEventListener('pointerdown', (e) => startDrag(e, rec));
    rec.el = h('div', { class: 'row mod-row', tabindex: '0', dataset: { id: m.id } },
      grip, rec.rank, rec.thumbBox, h('div', { class: 'row-main' }, rec.title, rec.sub), rec.badges, rec.sw);
    rec.el.addEventListener('click', (e) => {
      if (e.target.closest('.grip, .switch, .pill')) return;
      detailsSheet(rec.id);
    });
    rec.el.addEventListener('keydown', (e) => {
      if (e.target !== rec.el) return;
      if (e.key === 'Enter') detailsSheet(rec.id);
      else if (e.key === ' ') { e.preventDefault(); rec.sw.click(); } else if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        const m2 = modOf(rec.id);
        if (m2) move(rec.id, m2.index + (e.key === 'ArrowUp' ? -1 : 1));
      }
    });
    rec.el.addEventListener('contextmenu', (e) => { e.preventDefault(); rowMenu(rec.id, e.clientX, e.clientY); });
    rows.set(m.id, rec);
    return rec;
  }

  function updateRow(rec, m) {
    rec.el.classList.toggle('off', !m.enabled);
    if (rec.sw.classList.contains('on') !== !!m.enabled) setToggle(rec.sw, !!m.enabled);
    const rank = String(m.index + 1);
    if (rec.rank.textContent !== rank) rec.rank.textContent = rank;
    if (rec.title.textContent !== m.name) rec.title.textContent = m.name;
    const s = subLine(m);
    if (rec.sub.textContent !== s) rec.sub.textContent = s;
    const imageKey = [m.image, m.name, m.category].join('|');
    if (rec.imageKey !== imageKey) {
      rec.imageKey = imageKey;
      rec.thumbBox.replaceChildren(thumb(m, 44));
    }
    const b = badgesOf(m);
    const badgeKey = JSON.stringify(b);
    if (rec.badgeKey !== badgeKey) {
      rec.badgeKey = badgeKey;
      rec.badges.replaceChildren(...b.map(([tone, ic, text, tip, kind]) => pill(tone, ic, text, tip, kind === 'update'
        ? { cls: 'clickable', onclick: (e) => { e.stopPropagation(); call('updateMod', rec.id); } } : {})));
    }
  }

  // A switch the back end refuses, or a request that fails, goes back to what the view says.
  async function switchMod(id, on, el) {
    const r = await request('toggle', id, on);
    if (r.ok && !r.value?.error) return;
    const m = modOf(id);
    const rec = rows.get(id);
    if (!m || !rec || destroyed) return;
    setToggle(el, !!m.enabled);
    rec.el.classList.toggle('off', !m.enabled);
  }

  async function sendOrder(ids) {
    const r = await request('reorder', ids);
    // A failed reorder leaves the page in the order the back end still has.
    if (!r.ok && !destroyed) { shownOrder = null; redraw(); }
  }

  function move(id, target) {
    const ids = (view()?.mods || []).map((m) => m.id);
    const next = moved(ids, id, target);
    if (next) sendOrder(next);
  }

  function rowMenu(id, x, y) {
    const m = modOf(id);
    if (!m) return;
    const last = (view()?.mods || []).length - 1;
    menu(x, y, [
      { label: t('Подробнее'), icon: 'info', onClick: () => detailsSheet(id) },
      { label: t('Переименовать'), icon: 'pencil', onClick: () => renameDialog(id) },
      m.updatable ? { label: t('Обновить из каталога'), icon: 'sparkles', onClick: () => call('updateMod', id) } : null,
      'sep',
      { label: t('Сделать главным (наверх)'), icon: 'up', disabled: m.index === 0, onClick: () => move(id, 0) },
      { label: t('Выше'), icon: 'up', disabled: m.index === 0, onClick: () => move(id, m.index - 1) },
      { label: t('Ниже'), icon: 'down', disabled: m.index >= last, onClick: () => move(id, m.index + 1) },
      'sep',
      { label: t('Показать файлы'), icon: 'folder', onClick: () => call('openLibraryFolder', id) },
      { label: t('Удалить'), icon: 'trash', danger: true, onClick: () => removeDialog(id) },
    ]);
  }

  // ---- dragging
  function startDrag(e, rec) {
    if (list.classList.contains('no-reorder')) {
      toast(t('Чтобы менять порядок, выбери фильтр «Все» и очисти поиск'), 'info');
      return;
    }
    if (e.button !== 0) return;
    e.preventDefault();
    const els = [...list.children];
    const from = els.indexOf(rec.el);
    if (from < 0) return;
    const boxes = els.map((el) => el.getBoundingClientRect());
    const height = boxes[from].height;
    const startY = e.clientY;
    const startScroll = content.scrollTop;
    const startCentre = boxes[from].top + height / 2;
    let pointerY = e.clientY;
    let to = from;
    let frame = 0;
    dragging = rec;
    rec.el.classList.add('dragging');
    list.classList.add('sorting');
    try { rec.el.setPointerCapture(e.pointerId); } catch { /* the pointer may be gone already */ }

    const layout = () => {
      const offset = pointerY - startY + (content.scrollTop - startScroll);
      rec.el.style.transform = `translateY(${offset}px)`;
      const centre = startCentre + offset;
      to = from;
      boxes.forEach((b, i) => {
        const mid = b.top + b.height / 2;
        if (i < from && centre < mid) to = Math.min(to, i);
        if (i > from && centre > mid) to = Math.max(to, i);
      });
      els.forEach((el, i) => {
        if (i === from) return;
        let shift = 0;
        if (from < to && i > from && i <= to) shift = -height;
        if (from > to && i >= to && i < from) shift = height;
        el.style.transform = shift ? `translateY(${shift}px)` : '';
      });
    };
    const tick = () => {
      const box = content.getBoundingClientRect();
      const EDGE = 56;
      let dy = 0;
      if (pointerY < box.top + EDGE) dy = -Math.ceil((box.top + EDGE - pointerY) / 6);
      else if (pointerY > box.bottom - EDGE) dy = Math.ceil((pointerY - (box.bottom - EDGE)) / 6);
      if (dy) {
        const before = content.scrollTop;
        content.scrollTop += dy;
        if (content.scrollTop !== before) layout();
      }
      frame = requestAnimationFrame(tick);
    };
    const onMove = (ev) => { pointerY = ev.clientY; layout(); };
    const onUp = () => {
      cancelAnimationFrame(frame);
      rec.el.removeEventListener('pointermove', onMove);
      rec.el.removeEventListener('pointerup', onUp);
      rec.el.removeEventListener('pointercancel', onUp);
      list.classList.add('no-anim');
      requestAnimationFrame(() => list.classList.remove('no-anim'));
      for (const el of els) el.style.transform = '';
      rec.el.classList.remove('dragging');
      list.classList.remove('sorting');
      if (to !== from) {
        const ids = els.map((el) => el.dataset.id);
        const [id] = ids.splice(from, 1);
        ids.splice(to, 0, id);
        if (to > from) els[to].after(rec.el);
        else els[to].before(rec.el);
        shownOrder = { view: view(), ids };
        sendOrder(ids);
      }
      dragging = null;
      setTimeout(redraw, 0);
    };
    rec.el.addEventListener('pointermove', onMove);
    rec.el.addEventListener('pointerup', onUp);
    rec.el.addEventListener('pointercancel', onUp);
    frame = requestAnimationFrame(tick);
  }

  // ---- banners and chips
  function banner(tone, ic, title, text, actions = []) {
    return h('div', { class: `banner ${tone}` },
      h('div', { class: 'banner-icon' }, icon(ic, 18)),
      h('div', { class: 'banner-text' }, h('div', { class: 'banner-title' }, title), text ? h('div', { class: 'banner-sub' }, text) : null),
      actions.length ? h('div', { class: 'banner-actions' }, actions.map(([label, fn, primary]) =>
        h('button', { class: primary ? 'btn small primary' : 'btn small', type: 'button', onclick: fn }, label))) : null);
  }

  function drawBanners(v) {
    const s = v.status || {};
    const mods = v.mods || [];
    const enabled = v.totals?.enabled || 0;
    const names = (list2) => list2.map((m) => m.name).join(', ');
    const out = [];
    if (s.found === false) {
      out.push(banner('bad', 'warning', t('Dota 2 не найдена'), t('Укажи папку игры — без неё моды некуда ставить.'), [[t('Указать папку'), () => call('pickGameDir')]]));
    } else if (s.running && s.pending) {
      out.push(banner('warn', 'info', t('Dota запущена'), t('Изменения сохранены и применятся сами, как только ты закроешь игру.')));
    } else if (s.mount === 'language' && s.connected === false && s.launch) {
      const req = s.launch.required ?? '';
      const first = s.launch.given
        ? t('Сейчас в Steam стоит «-language {0}» — замени его на «{1}». Steam → Dota 2 → Свойства → Параметры запуска.', s.launch.given, req)
        : t('Добавь «{0}» в Steam → Dota 2 → Свойства → Параметры запуска. Моды подключаются через язык игры — файлы Valve не меняются, VAC не ругается.', req);
      out.push(banner('info', 'info', t('Последний шаг: параметр запуска'),
        first + ' ' + t('Или нажми «Прописать сам» — программа сделает это за тебя (Steam перезапустится на пару секунд).'), [
          [t('Прописать сам'), () => call('setLaunchOption'), true],
          [t('Скопировать'), async () => { await call('copyText', req); toast(t('Скопировано: {0}', req), 'success'); }],
        ]));
    } else if (s.running && enabled && s.connected === false) {
      out.push(banner('warn', 'warning', t('В этой игре моды не подключены'), t('Закрой Dota и запусти её кнопкой «Запустить Dota» слева.')));
    }
    if (s.error && s.found !== false) out.push(banner('bad', 'warning', t('Не получилось применить'), String(s.error), [[t('Повторить'), () => call('repairNow')]]));
    const overflow = mods.filter((m) => m.overflow);
    if (overflow.length) out.push(banner('bad', 'warning', t('Слишком много модов'), t('Dota подключает максимум 98 VPK-файлов. Не поместились: {0}. Выключи лишние.', names(overflow))));
    const sick = mods.filter((m) => m.health);
    if (sick.length && filter !== 'problems') {
      out.push(banner('warn', 'pulse', t('Моды могли сломаться после обновления Dota'), names(sick), [[t('Показать'), () => showProblems()]]));
    }
    if (v.update?.status === 'ready') {
      out.push(banner('info', 'update', t('Готово обновление Zelvora {0}', v.update.version), t('Программа перезапустится за пару секунд, моды и настройки останутся.'), [[t('Перезапустить'), () => call('updateInstall')]]));
    }
    const updatable = mods.filter((m) => m.updatable);
    if (updatable.length) {
      out.push(banner('info', 'sparkles', plural(updatable.length, 'обновление мода', 'обновления модов', 'обновлений модов'), names(updatable), [[t('Обновить'), async () => {
        for (const m of updatable) await call('updateMod', m.id);
      }]]));
    }
    banners.replaceChildren(...out);
  }

  function drawProfiles(v) {
    const chips = (v.profiles || []).map((p) => {
      const active = p.id === v.activeProfile;
      return h('button', {
        class: 'chip' + (active ? ' active' : '') + (p.builtin ? ' muted' : ''), type: 'button',
        title: p.builtin ? t('Все моды выключены') : plural(p.count || 0, 'мод', 'мода', 'модов'),
        onclick: () => { if (!active) call('activateProfile', p.id); },
      }, p.builtin ? icon('shield', 14) : null, p.name);
    });
    profileRow.replaceChildren(h('span', { class: 'profile-label' }, t('Профиль')), ...chips,
      h('button', { class: 'chip ghost', type: 'button', title: t('Управлять профилями'), onclick: () => navigate('profiles') }, icon('more', 14)));
  }

  function drawFilter(v) {
    const problems = (v.totals?.health || 0) > 0;
    if (!problems && filter === 'problems') filter = 'all';
    if (problemsOffered === problems) return;
    problemsOffered = problems;
    const options = FILTERS();
    if (problems) options.push({ value: 'problems', label: t('Проблемы') });
    filterBox.replaceChildren(segmented(options, filter, (value) => { filter = value; redraw(); }));
  }

  function showProblems() {
    filter = 'problems';
    problemsOffered = undefined;
    redraw();
  }

  function drawEmpty(v, shown) {
    if (shown) { empty.replaceChildren(); empty.hidden = true; return; }
    empty.hidden = false;
    if (!(v.mods || []).length) {
      empty.replaceChildren(
        h('div', { class: 'empty-art' }, icon('mods', 44)),
        h('div', { class: 'empty-title' }, t('Здесь пока пусто')),
        h('p', null, t('Перетащи .zip или .vpk прямо в окно, добавь мод по ссылке или выбери готовый в каталоге.')),
        h('div', { class: 'empty-actions' },
          h('button', { class: 'btn primary', type: 'button', onclick: () => navigate('wardrobe') }, icon('wardrobe', 16), t('Открыть гардероб')),
          h('button', { class: 'btn', type: 'button', onclick: () => scanSheet(call) }, icon('search', 16), t('Найти на компьютере')),
          h('button', { class: 'btn', type: 'button', onclick: () => call('pickFiles') }, icon('file', 16), t('Выбрать файлы')),
          h('button', { class: 'btn', type: 'button', onclick: () => linkDialog() }, icon('link', 16), t('По ссылке'))));
    } else {
      empty.replaceChildren(
        h('div', { class: 'empty-art small' }, icon('search', 30)),
        h('div', { class: 'empty-title' }, t('Ничего не найдено')),
        h('p', null, query ? t('Попробуй другой запрос.') : t('В этом фильтре пока нет модов.')));
    }
  }

  // ---- redraw
  function redraw() {
    const v = view();
    if (!v || dragging || destroyed) return;
    const mods = v.mods || [];
    const subText = mods.length
      ? t('{0} · {1} включено · {2}', plural(mods.length, 'мод', 'мода', 'модов'), v.totals?.enabled || 0, fmtSize(v.totals?.size || 0))
      : t('Библиотека пуста');
    if (sub.textContent !== subText) sub.textContent = subText;
    drawFilter(v);
    drawBanners(v);
    drawProfiles(v);
    undoBtn.disabled = !v.undo;
    undoBtn.title = v.undo ? t('Отменить: {0} (Ctrl+Z)', v.undo.label) : t('Отменять пока нечего');

    const ids = new Set(mods.map((m) => m.id));
    for (const [id, rec] of rows) if (!ids.has(id)) { rec.el.remove(); rows.delete(id); }
    const shown = [];
    if (shownOrder && shownOrder.view !== v) shownOrder = null;
    let ordered = mods;
    if (shownOrder) {
      const byId = new Map(mods.map((m) => [m.id, m]));
      ordered = shownOrder.ids.map((id) => byId.get(id)).filter(Boolean);
    }
    for (const m of ordered) {
      const rec = rows.get(m.id);
      if (visible(m, filter, query)) {
        const r = rec || buildRow(m);
        updateRow(r, m);
        shown.push(r.el);
      } else if (rec && rec.el.parentNode) rec.el.remove();
    }
    let cursor = list.firstChild;
    for (const el of shown) {
      if (el === cursor) cursor = cursor.nextSibling;
      else list.insertBefore(el, cursor);
    }
    list.classList.toggle('no-reorder', filter !== 'all' || !!query);
    listCard.hidden = !shown.length;
    hint.hidden = mods.length <= 1;
    drawEmpty(v, shown.length);
  }

  // ---- dialogs
  async function linkDialog() {
    const r = await promptDialog({
      title: t('Добавить по ссылке'),
      text: t('Прямая ссылка на .zip или .vpk. Также подходят GitHub, Яндекс Диск, Google Диск, Dropbox и Hugging Face.'),
      placeholder: 'https://…', ok: t('Скачать'),
    });
    if (r) call('importLink', r.value);
  }

  async function renameDialog(id) {
    const m = modOf(id);
    if (!m) return;
    const r = await promptDialog({ title: t('Название мода'), value: m.name, ok: t('Сохранить') });
    if (r) call('rename', id, r.value);
  }

  async function removeDialog(id) {
    const m = modOf(id);
    if (!m) return;
    const ok = await confirmDialog({
      title: t('Удалить «{0}»?', m.name), danger: true, ok: t('Удалить'),
      text: t('Мод пропадёт из игры и из библиотеки. Две недели его можно вернуть кнопкой «Отменить» или в истории изменений.'),
    });
    if (!ok) return;
    await call('remove', id);
    toast(t('«{0}» удалён', m.name), 'success');
  }

  // ---- details sheet
  async function detailsSheet(id) {
    const m = modOf(id);
    if (!m) return;
    const d = await call('details', id);
    if (!d) return;
    const source = { catalog: t('Каталог Velquin'), file: t('Файл с компьютера'), link: t('Ссылка'), adopted: t('Уже был в игре') }[m.source?.type] || '—';
    let s = null;
    const heroes = (m.heroes || []).slice(0, 8);
    const kv = (k, v2) => [h('div', { class: 'kv-key' }, k), h('div', { class: 'kv-value' }, v2)];
    const filterField = h('input', { class: 'field small', type: 'text', placeholder: t('Фильтр файлов'), spellcheck: 'false' });
    const fileList = h('div', { class: 'file-list' });
    const files = d.files || [];
    const drawFiles = () => {
      const q = filterField.value.trim().toLowerCase();
      const shown = (q ? files.filter((f) => f.toLowerCase().includes(q)) : files).slice(0, 300);
      const out = shown.map((f) => h('div', { class: 'file' }, f));
      if (!q && shown.length < (d.totalFiles || 0)) out.push(h('div', { class: 'file more' }, t('…и ещё {0}', d.totalFiles - shown.length)));
      fileList.replaceChildren(...out);
    };
    filterField.addEventListener('input', drawFiles);
    const conflicts = d.conflicts || [];
    const health = m.health;
    s = sheet([
      h('div', { class: 'details-head' },
        thumb(m, 72),
        h('div', { class: 'details-title' },
          h('h2', null, m.name),
          h('div', { class: 'muted' }, [m.categoryLabel, fmtSize(m.size), plural(m.fileCount || 0, 'файл', 'файла', 'файлов')].filter(Boolean).join(' · ')),
          heroes.length ? h('div', { class: 'chips' }, heroes.map((x) => h('span', { class: 'chip static' }, x.name))) : null),
        h('button', { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18))),
      h('div', { class: 'kv' },
        kv(t('Источник'), source),
        kv(t('Приоритет'), '#' + (m.index + 1)),
        kv(t('В игре'), m.enabled ? ((m.slots || []).length ? m.slots.join(', ') : '—') : t('выключен')),
        kv(t('Частей VPK'), String(d.units ?? '—'))),
      m.category === 'terrains' ? h('div', { class: 'hint' }, icon('info', 15),
        h('span', null, t('Ландшафты с папкой maps видны только в матчах, не в «Демо». Выключи ландшафт Dota Plus в настройках игры, иначе он перекроет мод.'))) : null,
      health ? h('div', { class: 'banner ' + (health.verdict === 'outdated' ? 'bad' : 'warn') },
        h('div', { class: 'banner-icon' }, icon('pulse', 18)),
        h('div', { class: 'banner-text' },
          h('div', { class: 'banner-title' }, health.verdict === 'outdated' ? t('Похоже, мод устарел') : t('Мог сломаться после обновления Dota')),
          h('div', { class: 'banner-sub' }, health.verdict === 'outdated'
            ? t('Ни одного из {0} файлов мода нет в текущей Dota. Поищи новую версию мода.', health.total)
            : t('{0} файлов, которые мод заменял, больше нет в игре. Если в игре всё в порядке — нажми «Всё нормально».', health.lost))),
        h('div', { class: 'banner-actions' }, h('button', { class: 'btn small', type: 'button', onclick: () => { call('healthDismiss', id); s.close(); } }, t('Всё нормально')))) : null,
      h('h4', null, t('Конфликты')),
      conflicts.length
        ? h('div', { class: 'conflicts' }, conflicts.map((c) => h('div', { class: 'conflict ' + (c.wins ? 'win' : 'lose') },
          icon(c.wins ? 'up' : 'down', 15),
          h('div', null,
            h('div', { class: 'conflict-title' }, c.wins ? t('Главнее, чем «{0}»', c.other) : t('Перекрыт модом «{0}»', c.other)),
            h('div', { class: 'muted' }, plural(c.count, 'общий файл', 'общих файла', 'общих файлов') +
              (c.wins ? t(' — работает этот мод') : t(' — работает другой мод. Перетащи этот выше, если нужен он')))))))
        : h('div', { class: 'muted' }, t('Не пересекается с другими включёнными модами.')),
      h('div', { class: 'files-head' }, h('h4', null, t('Файлы внутри')), filterField),
      fileList,
      h('div', { class: 'sheet-actions' },
        h('button', { class: 'btn ghost danger-text', type: 'button', onclick: () => { s.close(); removeDialog(id); } }, icon('trash', 16), t('Удалить')),
        h('div', { class: 'spacer' }),
        h('button', { class: 'btn', type: 'button', onclick: () => call('openLibraryFolder', id) }, icon('folder', 16), t('Папка')),
        h('button', { class: 'btn', type: 'button', onclick: () => { s.close(); renameDialog(id); } }, icon('pencil', 16), t('Переименовать')),
        m.updatable ? h('button', { class: 'btn primary', type: 'button', onclick: () => { s.close(); call('updateMod', id); } }, icon('sparkles', 16), t('Обновить')) : null),
    ], { wide: true });
    s.el.classList.add('details');
    drawFiles();
  }

  // ---- history sheet
  async function historySheet() {
    const list2 = (await call('historyList')) || [];
    let s = null;
    const rowsEls = list2.map((e, i) => h('div', { class: 'history-row' },
      h('span', { class: 'dot' + (i === 0 ? ' ok' : '') }),
      h('div', { class: 'history-main' }, h('b', null, e.label), h('div', { class: 'muted' }, age(e.at))),
      h('button', { class: i === 0 ? 'btn small primary' : 'btn small', type: 'button', onclick: () => { s.close(); call('undo', e.id); } },
        icon('undo', 14), i === 0 ? t('Отменить') : t('Вернуть как было до этого'))));
    s = sheet([
      h('div', { class: 'sheet-head' },
        h('div', { class: 'sheet-head-text' }, h('h2', null, t('История изменений')),
          h('div', { class: 'sheet-sub' }, t('Если после изменений Dota стала вылетать или выглядеть не так — верни как было. Удалённые моды тоже вернутся (две недели).'))),
        h('button', { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18))),
      list2.length ? h('div', { class: 'history' }, rowsEls) : h('div', { class: 'scan-wait' }, icon('history', 22), t('Пока ничего не менялось.')),
    ], { wide: true });
  }

  const unsubscribe = store.subscribe(redraw);
  redraw();

  return {
    destroy() { destroyed = true; unsubscribe(); },
    action(a) {
      if (a === 'link') linkDialog();
      else if (a === 'scan') scanSheet(call);
      else if (a === 'history') historySheet();
      else if (a === 'problems') showProblems();
    },
  };
}

// The age of a history entry.
export function age(at, now = Date.now()) {
  const s = Math.round((now - at) / 1000);
  if (s < 60) return t('только что');
  if (s < 3600) return t('{0} мин назад', Math.round(s / 60));
  if (s < 86400) return t('{0} ч назад', Math.round(s / 3600));
  return new Date(at).toLocaleString(locale(), { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

// ---- scan sheet: mod files found on the computer, the user picks what to add.
export function scanSheet(call) {
  const items = [];
  const chosen = new Set();
  const subLine2 = h('div', { class: 'sheet-sub' });
  const listEl = h('div', { class: 'scan-list' },
    h('div', { class: 'scan-wait' }, h('span', { class: 'spinner' }), t('Ищу моды в папке игры, Загрузках, на Рабочем столе и в Документах…')));
  const addBtn = h('button', { class: 'btn primary', type: 'button', disabled: true });
  let s = null;

  const refreshAdd = () => {
    addBtn.disabled = !chosen.size;
    addBtn.replaceChildren(icon('plus', 15), chosen.size ? t('Добавить ({0})', chosen.size) : t('Добавить'));
  };
  const detail = (it) => {
    const parts = [it.where, it.size !== undefined && it.size !== null ? fmtSize(it.size) : null];
    if (Array.isArray(it.contents) && it.contents.length) {
      parts.push(it.contents.slice(0, 3).join(', ') + (it.contents.length > 3 ? t(' и ещё {0}', it.contents.length - 3) : ''));
    } else if (it.vpkCount) parts.push(t('{0} VPK внутри', it.vpkCount));
    return parts.filter(Boolean).join(' · ');
  };
  const draw = () => {
    if (!items.length) {
      listEl.replaceChildren(h('div', { class: 'scan-wait' }, icon('search', 22), t('Ничего не нашлось. Можно поискать в другой папке.')));
      return;
    }
    listEl.replaceChildren(...items.map((it) => {
      const on = chosen.has(it.id);
      return h('button', {
        class: 'scan-row' + (it.known ? ' known' : ''), type: 'button', disabled: !!it.known,
        onclick: () => { if (chosen.has(it.id)) chosen.delete(it.id); else chosen.add(it.id); draw(); refreshAdd(); },
      },
      h('span', { class: 'check' + (on ? ' on' : '') }, on ? icon('check', 14) : null),
      icon(it.kind === 'zip' ? 'layers' : 'file', 16),
      h('div', { class: 'scan-main' }, h('b', null, it.name), h('div', { class: 'muted' }, detail(it))),
      it.known ? h('span', { class: 'pill soft' }, t('уже есть')) : null);
    }));
  };
  const load = (answer) => {
    if (!answer) return;
    if (!answer.ok) {
      listEl.replaceChildren(h('div', { class: 'scan-wait' }, icon('warning', 22), answer.error || t('Не получилось')));
      return;
    }
    const have = new Set(items.map((it) => it.id));
    for (const it of answer.list || []) {
      if (have.has(it.id)) continue;
      have.add(it.id);
      items.push(it);
      if (!it.known) chosen.add(it.id);
    }
    subLine2.textContent = items.length
      ? t('Нашёл {0}. Отметь, что добавить в библиотеку — файлы останутся на месте.', plural(items.length, 'вариант', 'варианта', 'вариантов'))
      : '';
    draw();
    refreshAdd();
  };
  addBtn.addEventListener('click', () => {
    const paths = items.filter((it) => chosen.has(it.id)).map((it) => it.path);
    s.close();
    if (paths.length) call('importPaths', paths);
  });
  refreshAdd();
  s = sheet([
    h('div', { class: 'sheet-head' },
      h('div', { class: 'sheet-head-text' }, h('h2', null, t('Моды на компьютере')), subLine2),
      h('button', { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() }, icon('x', 18))),
    listEl,
    h('div', { class: 'sheet-actions' },
      h('button', { class: 'btn', type: 'button', onclick: async () => load(await call('pickFolderAndScan')) }, icon('folder', 15), t('Другая папка…')),
      h('div', { class: 'spacer' }),
      h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
      addBtn),
  ], { wide: true });
  call('scanLocal').then(load);
  return s;
}
