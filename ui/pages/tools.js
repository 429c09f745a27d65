// "Инструменты": six tools behind one segmented control — the main-menu background maker, console
// options, game texts, news, quick actions and disk space.
import {
  h,
  icon,
  toast,
  segmented,
  toggle,
  fmtSize,
  confirmDialog,
  promptDialog,
  sheet,
  t,
  plural,
  replayEntrance,
  put,
  fill,
} from '../ui.js';
import { toWebm, webmType, toWebmByBackEnd } from './webm.js';

const SECTIONS = ['background', 'console', 'texts', 'news', 'actions', 'disk'];

function ensureStyles() {
  if (document.querySelector('link[data-tools-css]')) return;
  put(document.head, h('link', { rel: 'stylesheet', href: 'pages/tools.css', 'data-tools-css': '' }));
}

const spinner = () => h('div', { class: 'tools-spin' }, h('div', { class: 'spinner' }));

// A settings row: title, description (nodes or text), then its controls.
function setRow(cls, title, desc, ...controls) {
  return h(
    'div',
    { class: 'set-row' + (cls ? ' ' + cls : '') },
    h(
      'div',
      { class: 'set-main' },
      h('div', { class: 'set-title' }, title),
      desc == null ? null : h('div', { class: 'set-desc' }, desc),
    ),
    ...controls,
  );
}

// A section whose request failed (the frame's toast has told why): what failed, the error and a way
// to try again, in place of the section's content.
function showFailure(target, art, title, error, load) {
  const retry = h(
    'button',
    {
      class: 'btn small',
      type: 'button',
      onclick: () => {
        fill(target, spinner());
        load();
      },
    },
    icon('refresh', 14),
    t('Повторить'),
  );
  fill(
    target,
    h(
      'div',
      { class: 'empty' },
      h('div', { class: 'empty-art' }, icon(art, 28)),
      h('div', { class: 'empty-title' }, title),
      error ? h('div', null, error) : null,
      retry,
    ),
  );
}

function banner(title, text) {
  return h(
    'div',
    { class: 'banner' },
    icon('info', 18),
    h(
      'div',
      { class: 'banner-text' },
      h('div', { class: 'banner-title' }, title),
      h('div', { class: 'banner-sub' }, text),
    ),
  );
}

export function mount(ctx) {
  ensureStyles();
  const { content, toolbar } = ctx;
  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Инструменты')),
      h('div', { class: 'tb-sub' }, t('Фон меню, консоль, новости и полезные действия')),
    ),
  );
  const labels = {
    background: t('Фон меню'),
    console: t('Миникарта и консоль'),
    texts: t('Надписи'),
    news: t('Новости'),
    actions: t('Быстрые действия'),
    disk: t('Место'),
  };
  const body = h('div', { class: 'tools-body' });
  let section = null,
    tool = null;

  function show(name) {
    if (name === section) return;
    try {
      tool?.destroy?.();
    } catch (e) {
      console.error(e);
    }
    section = name;
    fill(body);
    replayEntrance(body);
    tool = VIEWS[name](body, ctx) || null;
  }

  let seg = segmented(
    SECTIONS.map((value) => ({ value, label: labels[value] })),
    'background',
    show,
  );
  put(content, h('div', { class: 'tools-nav' }, seg), body);
  show('background');

  return {
    destroy() {
      try {
        tool?.destroy?.();
      } catch (e) {
        console.error(e);
      }
      tool = null;
    },
    action(a) {
      const i = SECTIONS.indexOf(a);
      if (i < 0 || a === section) return;
      seg.querySelectorAll('.seg')[i]?.click();
    },
  };
}

// ---- background maker

// The maker's card: the preview, the buttons and the options beside it, and the hint below.
function backgroundLayout({ preview, pick, main, slider, secs, zoomRow, progress }) {
  return [
    h(
      'div',
      { class: 'card bg-card' },
      preview,
      h(
        'div',
        { class: 'bg-side' },
        h('h3', null, t('Свой фон главного меню')),
        h(
          'p',
          { class: 'muted' },
          t(
            'Выбери видео или картинку — программа переделает его в фон Dota и добавит как мод «Фоны меню». Другой фон при этом выключится.',
          ),
        ),
        h('div', { class: 'bg-buttons' }, pick, main),
        setRow(
          'compact',
          t('Длительность'),
          t('Видео — с начала ролика, до 30 секунд'),
          h('div', { class: 'range' }, slider, secs),
        ),
        zoomRow,
        progress,
      ),
    ),
    // Only the web view records in real time; the back end makes its clip faster, in the background.
    webmType()
      ? h(
          'div',
          { class: 'hint' },
          icon('info', 15),
          t(
            'Видео записывается в реальном времени: 10 секунд ролика — примерно 10 секунд ожидания. Окно лучше не сворачивать.',
          ),
        )
      : null,
  ];
}

// Sets the length to a video's own once the player knows it.
function followDuration(el, current, setSeconds) {
  // A clip recorded by a browser may leave its length out: the player then learns it after the
  // metadata, from the data, and says so by a change of the duration.
  const known = () => Number.isFinite(el.duration) && el.duration > 0;
  const learnt = () => {
    if (!current() || !known()) return;
    el.removeEventListener('durationchange', learnt);
    setSeconds(Math.floor(el.duration));
  };
  el.addEventListener(
    'loadedmetadata',
    () => {
      if (!current()) return;
      if (known()) learnt();
      else {
        setSeconds(10);
        el.addEventListener('durationchange', learnt);
      }
    },
    { once: true },
  );
}

function backgroundView(body, { call }) {
  let file = null,
    result = null,
    busy = false,
    alive = true;
  const NOT_MEDIA = () => t('Нужен видеофайл или картинка');
  const input = h('input', { type: 'file', accept: 'video/*,image/*', hidden: true });
  const preview = h('div', { class: 'bg-preview', 'data-drop-file': '' });
  const empty = () =>
    h(
      'div',
      { class: 'bg-empty' },
      icon('image', 34),
      h('b', null, t('Перетащи видео или картинку')),
      h('div', { class: 'muted' }, t('MP4, WebM, MOV, JPG, PNG, GIF — программа сама сделает из этого фон')),
    );
  put(preview, empty());
  const progress = h('div', { class: 'bg-progress' });
  const mainLabel = h('span', null, t('Сделать фоном'));
  const main = h('button', { class: 'btn primary', type: 'button', disabled: true }, icon('sparkles', 15), mainLabel);
  const pick = h(
    'button',
    { class: 'btn', type: 'button', onclick: () => input.click() },
    icon('file', 15),
    t('Выбрать файл…'),
  );
  const slider = h('input', { type: 'range', class: 'bg-seconds', min: 4, max: 30, step: 1 });
  slider.value = 10;
  const secs = h('span', { class: 'range-val' }, t('{0} с', 10));
  const setSeconds = (n) => {
    slider.value = Math.min(30, Math.max(4, n));
    secs.textContent = t('{0} с', slider.value);
  };
  slider.addEventListener('input', () => setSeconds(Number(slider.value)));
  const zoom = toggle(true, null, { label: t('Плавное приближение') });
  const zoomRow = setRow(
    'compact',
    t('Плавное приближение'),
    t('Картинка медленно приближается — фон выглядит живым'),
    zoom,
  );
  put(body, input, ...backgroundLayout({ preview, pick, main, slider, secs, zoomRow, progress }));

  const media = (src, isVideo) => {
    if (!isVideo) return h('img', { src, alt: '' });
    const v = h('video', { src, muted: true, loop: true, playsinline: true, autoplay: true });
    v.muted = true;
    return v;
  };
  let shownUrl = null;
  const showMedia = (blob, isVideo, name) => {
    if (shownUrl) URL.revokeObjectURL(shownUrl);
    shownUrl = URL.createObjectURL(blob);
    const el = media(shownUrl, isVideo);
    fill(preview, el, h('div', { class: 'bg-name' }, name));
    return el;
  };

  function load(f) {
    if (!f || !/^(video|image)\//.test(f.type || '')) {
      toast(NOT_MEDIA(), 'error');
      return;
    }
    file = f;
    result = null;
    const isVideo = f.type.startsWith('video/');
    const el = showMedia(f, isVideo, f.name);
    if (isVideo) followDuration(el, () => file === f, setSeconds);
    zoomRow.hidden = isVideo;
    main.disabled = false;
    mainLabel.textContent = t('Сделать фоном');
    fill(progress);
  }

  input.addEventListener('change', () => {
    const f = input.files && input.files[0];
    input.value = '';
    if (f) load(f);
  });
  preview.addEventListener('zelv-files', async (e) => {
    const path = e.detail && e.detail[0];
    const f = path ? await window.zelv.fileFromPath(path).catch(() => null) : null;
    if (!alive) return;
    if (!f) {
      toast(NOT_MEDIA(), 'error');
      return;
    }
    load(f);
  });

  async function record() {
    busy = true;
    main.disabled = true;
    const bar = h('span', { class: 'bar' });
    const pct = h('span', null, '0%');
    fill(progress, h('div', { class: 'progress-pill' }, h('span', { class: 'track' }, bar), pct));
    const source = file;
    try {
      // The web view records where it can; elsewhere the back end makes the same clip.
      const make = webmType() ? toWebm : toWebmByBackEnd;
      const out = await make(source, Number(slider.value), zoom.classList.contains('on'), (p) => {
        const n = Math.floor(p * 100);
        bar.style.width = n + '%';
        pct.textContent = n + '%';
      });
      if (!alive) return;
      result = out;
      showMedia(out, true, t('Готовый фон · {0}', fmtSize(out.size)));
      fill(progress, h('div', { class: 'muted' }, t('Так фон будет выглядеть в игре. Нажми «Добавить в моды».')));
      mainLabel.textContent = t('Добавить в моды');
    } catch (e) {
      if (!alive) return;
      // A recording cancelled from its task row says nothing more.
      if (e?.name !== 'AbortError') toast(e?.message || String(e), 'error');
      fill(progress);
    } finally {
      busy = false;
      main.disabled = false;
    }
  }

  async function upload() {
    busy = true;
    main.disabled = true;
    const r = await call('createBackground', result, file?.name || '');
    busy = false;
    main.disabled = false;
    if (!alive || !r?.ok) return;
    result = null;
    mainLabel.textContent = t('Сделать фоном');
    fill(
      progress,
      h('div', { class: 'muted' }, t('Готово! Фон включён в «Мои моды» — увидишь его при следующем запуске Dota.')),
    );
  }

  main.addEventListener('click', () => {
    if (!file || busy) return;
    if (result) upload();
    else record();
  });

  return {
    destroy() {
      alive = false;
      if (shownUrl) URL.revokeObjectURL(shownUrl);
    },
  };
}

// ---- console options

const hex2 = (n) =>
  Math.max(0, Math.min(255, Math.round(Number(n) || 0)))
    .toString(16)
    .padStart(2, '0');
const toHex = (rgb) => '#' + (Array.isArray(rgb) ? rgb : [0, 0, 0]).slice(0, 3).map(hex2).join('');
const fromHex = (s) => [1, 3, 5].map((i) => parseInt(String(s).slice(i, i + 2), 16) || 0);

function consoleView(body, { call, request }) {
  const banners = h('div', { class: 'tools-banners' });
  const card = h('div', { class: 'card group' }, spinner());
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
  let alive = true;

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

  // A failure (already told by the frame's toast) is shown in place of the options, with a way to try again.
  function failed(error) {
    showFailure(card, 'settings', t('Не получилось прочитать настройки консоли'), error, load);
  }

  async function load() {
    const r = await request('consoleGet');
    if (!alive) return;
    if (r.ok && r.value) draw(r.value);
    else failed(r.ok ? '' : r.error);
  }
  load();
  return {
    destroy() {
      alive = false;
    },
  };
}

// ---- game texts

function textsView(body, { call }) {
  let alive = true,
    seq = 0,
    query = '';
  const field = h('input', {
    type: 'text',
    spellcheck: 'false',
    placeholder: t('Найди надпись: например, «Победа» или «Win»'),
  });
  const results = h('div', { class: 'texts-results' });
  const mineTitle = h('div', { class: 'group-title' });
  const mineCard = h('div', { class: 'card group', hidden: true });
  put(
    body,
    banner(
      t('Поменяй любую надпись в игре'),
      t(
        'Найди текст, впиши свой — программа положит его в игру как мод. После обновлений Dota замены применяются к новым текстам сами.',
      ),
    ),
    h('div', { class: 'search wide' }, icon('search', 15), field),
    results,
    mineTitle,
    mineCard,
  );

  const struck = (s) => h('s', null, s);
  async function edit(kind, key, game, current) {
    const r = await promptDialog({
      title: t('Своя надпись'),
      text: t('Сейчас в игре: «{0}»', game ?? ''),
      value: current ?? game ?? '',
      ok: t('Сохранить'),
    });
    if (!r || !alive) return;
    const a = await call('textsSet', { kind, key, value: r.value, original: game ?? null });
    if (!alive || !a?.ok) return;
    toast(t('Сохранено — появится в игре после применения модов'), 'success');
    drawMine(a.items);
    search(query);
  }

  function drawMine(items) {
    items = items || [];
    mineTitle.textContent = items.length ? t('Мои надписи ({0})', items.length) : '';
    mineCard.hidden = !items.length;
    fill(
      mineCard,
      ...items.map((it) =>
        setRow(
          'text-row',
          it.value,
          [it.original != null ? struck(it.original) : '—', ' · ', h('code', null, it.key)],
          h(
            'button',
            { class: 'btn small', type: 'button', onclick: () => edit(it.kind, it.key, it.original, it.value) },
            icon('pencil', 14),
            t('Изменить'),
          ),
          h(
            'button',
            {
              class: 'icon-btn small danger-text',
              type: 'button',
              title: t('Вернуть как в игре'),
              onclick: async () => {
                const a = await call('textsRemove', it.kind, it.key);
                if (!alive || !a) return;
                drawMine(a.items);
                search(query);
              },
            },
            icon('trash', 14),
          ),
        ),
      ),
    );
  }

  async function search(text) {
    const n = ++seq;
    const q = String(text || '').trim();
    query = q;
    if (q.length < 2) {
      fill(results);
      return;
    }
    fill(results, spinner());
    const a = await call('textsSearch', q);
    if (!alive || n !== seq || !a) return;
    if (!a.ok) {
      fill(results, h('div', { class: 'texts-note' }, icon('warning', 20), h('span', null, a.error || '')));
      return;
    }
    if (!a.results?.length) {
      fill(
        results,
        h(
          'div',
          { class: 'texts-note' },
          icon('search', 20),
          h('span', null, t('Такой надписи в игре нет ({0})', a.lang ?? '')),
        ),
      );
      return;
    }
    fill(
      results,
      h(
        'div',
        { class: 'card group' },
        ...a.results.map((r) => {
          const mine = r.mine != null && r.mine !== '';
          return setRow(
            'text-row' + (mine ? ' changed' : ''),
            mine ? r.mine : r.value,
            [mine ? [struck(r.value), ' · '] : null, h('code', null, r.kind), ' · ', h('code', null, r.key)],
            h(
              'button',
              { class: 'btn small', type: 'button', onclick: () => edit(r.kind, r.key, r.value, mine ? r.mine : null) },
              icon('pencil', 14),
              mine ? t('Изменить') : t('Заменить'),
            ),
          );
        }),
      ),
    );
  }

  let timer = null;
  field.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => search(field.value), 250);
  });
  call('textsList').then((a) => {
    if (alive && a) drawMine(a.items);
  });
  const focusTimer = setTimeout(() => field.focus(), 50);
  drawMine([]);
  return {
    destroy() {
      alive = false;
      clearTimeout(timer);
      clearTimeout(focusTimer);
    },
  };
}

// ---- news

function newsView(body, { call, store }) {
  const notify = toggle(
    store?.view?.settings?.newsNotify !== false,
    (on) => call('updateSettings', { newsNotify: on }),
    { label: t('Уведомлять о патчах') },
  );
  const refresh = h(
    'button',
    { class: 'btn small', type: 'button', onclick: () => load(true) },
    icon('refresh', 14),
    t('Обновить'),
  );
  const list = h('div', { class: 'news-list' }, spinner());
  put(
    body,
    h(
      'div',
      { class: 'news-head' },
      h('label', { class: 'inline-switch' }, notify, h('span', null, t('Уведомлять о новых патчах Dota'))),
      h('div', { class: 'spacer' }),
      refresh,
    ),
    list,
  );
  const dateOf = (ms) =>
    new Date(ms).toLocaleDateString(document.documentElement.lang === 'en' ? 'en-GB' : 'ru-RU', {
      day: 'numeric',
      month: 'long',
      year: 'numeric',
    });

  function item(n) {
    const text = String(n.text || '');
    const meta = [n.date ? dateOf(n.date) : null, n.source || null].filter(Boolean).join(' · ');
    return h(
      'div',
      { class: 'card news-item' + (n.image ? ' with-img' : '') },
      n.image ? h('img', { class: 'news-img', src: n.image, loading: 'lazy', alt: '' }) : null,
      h(
        'div',
        { class: 'news-body' },
        h(
          'div',
          { class: 'news-meta' },
          n.patch && n.official ? h('span', { class: 'pill accent' }, t('Патч')) : null,
          n.official ? h('span', { class: 'pill' }, 'Valve') : null,
          h('span', { class: 'muted' }, meta),
        ),
        h('h3', null, n.title || ''),
        h('p', { class: 'news-text' }, text.length > 520 ? text.slice(0, 520) + '…' : text),
        h(
          'button',
          { class: 'btn small ghost', type: 'button', onclick: () => call('openExternal', n.url) },
          t('Читать в Steam'),
        ),
      ),
    );
  }

  async function load(force) {
    refresh.disabled = true;
    const a = await call('newsLoad', force).catch(() => null);
    refresh.disabled = false;
    if (!a || !a.ok) {
      fill(
        list,
        h(
          'div',
          { class: 'empty' },
          h('div', { class: 'empty-art' }, icon('globe', 28)),
          h('div', { class: 'empty-title' }, t('Новости не загрузились')),
          h('div', null, a?.error || t('Проверь интернет')),
        ),
      );
      return;
    }
    fill(list, ...(a.items || []).map(item));
  }
  load(false);
}

// ---- quick actions

function actionsView(body, { call, navigate }) {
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

// ---- disk space

// The unused mods, all ticked, for the player to choose which go from the disk.
function unusedSheet(list, call, reload) {
  const chosen = new Set(list.map((m) => m.id));
  const del = h('button', { class: 'btn danger', type: 'button' }, icon('trash', 15), h('span'));
  const rows = list.map((m) => {
    const box = h('span', { class: 'check on' }, icon('check', 14));
    const row = h(
      'button',
      { class: 'scan-row', type: 'button' },
      box,
      h(
        'div',
        { class: 'scan-main' },
        h('b', null, m.name),
        h('div', { class: 'muted' }, [m.category, fmtSize(m.size)].join(' · ')),
      ),
    );
    row.addEventListener('click', () => {
      if (chosen.has(m.id)) chosen.delete(m.id);
      else chosen.add(m.id);
      box.classList.toggle('on', chosen.has(m.id));
      sum();
    });
    return row;
  });
  const sum = () => {
    const total = list.filter((m) => chosen.has(m.id)).reduce((s, m) => s + (m.size || 0), 0);
    del.lastChild.textContent = t('Удалить ({0})', fmtSize(total));
    del.disabled = !chosen.size;
  };
  sum();
  const s = sheet(
    h(
      'div',
      { class: 'unused-sheet' },
      h(
        'div',
        { class: 'sheet-head' },
        h(
          'div',
          null,
          h('h3', null, t('Неиспользуемые моды')),
          h('div', { class: 'muted' }, t('Эти моды выключены во всех профилях. Отмеченные удалятся с диска насовсем.')),
        ),
        h(
          'button',
          { class: 'icon-btn', type: 'button', title: t('Закрыть'), onclick: () => s.close() },
          icon('x', 16),
        ),
      ),
      h('div', { class: 'scan-list' }, ...rows),
      h(
        'div',
        { class: 'actions' },
        h('div', { class: 'spacer' }),
        h('button', { class: 'btn', type: 'button', onclick: () => s.close() }, t('Отмена')),
        del,
      ),
    ),
    { wide: true },
  );
  del.addEventListener('click', async () => {
    const ids = list.filter((m) => chosen.has(m.id)).map((m) => m.id);
    s.close();
    await call('diskClean', 'unused', ids);
    reload();
  });
}

// The sizes that can be freed, one row per kind, each with its way to free it.
function diskSummary(u, { call, cleaner, openUnused }) {
  const size = (x) => Number(x?.size) || 0;
  const game = Array.isArray(u.game) ? u.game : [];
  const unused = Array.isArray(u.unused?.list) ? u.unused.list : [];
  const total =
    ['unused', 'trash', 'downloads', 'merged', 'cache', 'updates'].reduce((s, k) => s + size(u[k]), 0) +
    game.reduce((s, g) => s + size(g), 0);
  const row = (ic, title, desc, bytes, button) =>
    h(
      'div',
      { class: 'set-row disk-row' },
      icon(ic, 18, 'disk-ic'),
      h('div', { class: 'set-main' }, h('div', { class: 'set-title' }, title), h('div', { class: 'set-desc' }, desc)),
      h('span', { class: 'disk-size' }, fmtSize(bytes)),
      button,
    );
  const names =
    unused
      .slice(0, 4)
      .map((m) => m.name)
      .join(', ') + (unused.length > 4 ? t(' и ещё {0}', unused.length - 4) : '');
  const clean = (k) => (size(u[k]) ? cleaner(t('Очистить'), k, null) : null);
  return [
    h(
      'div',
      { class: 'card disk-hero' },
      h('div', { class: 'disk-total' }, h('b', null, fmtSize(total)), ' ', t('можно освободить')),
      h(
        'div',
        { class: 'muted' },
        size(u.english)
          ? t('Моды, которыми пользуешься, и английский текст ({0}) не трогаются.', fmtSize(size(u.english)))
          : t('Моды, которыми пользуешься, не трогаются.'),
      ),
    ),
    h(
      'div',
      { class: 'card group' },
      row(
        'mods',
        t('Моды в библиотеке'),
        plural(u.library?.count || 0, 'мод', 'мода', 'модов'),
        size(u.library),
        h(
          'button',
          { class: 'btn small', type: 'button', onclick: () => call('openLibraryFolder', null) },
          icon('folder', 14),
          t('Открыть'),
        ),
      ),
      unused.length
        ? row(
            'power',
            t('Не используются'),
            t('Выключены во всех профилях: {0}', names),
            size(u.unused),
            h('button', { class: 'btn small', type: 'button', onclick: () => openUnused(unused) }, t('Выбрать…')),
          )
        : null,
      row(
        'trash',
        t('Корзина'),
        t('Удалённые моды хранятся две недели, чтобы их можно было вернуть ({0})', u.trash?.count || 0),
        size(u.trash),
        size(u.trash)
          ? cleaner(t('Очистить'), 'trash', null, {
              title: t('Очистить корзину?'),
              text: t('Удалённые моды больше нельзя будет вернуть.'),
            })
          : null,
      ),
      row(
        'download',
        t('Загрузки и временные файлы'),
        t('Остатки скачиваний и распаковки'),
        size(u.downloads),
        clean('downloads'),
      ),
      row(
        'layers',
        t('Старые общие файлы'),
        t('Склейки модов, которые игра больше не использует'),
        size(u.merged),
        clean('merged'),
      ),
      row(
        'image',
        t('Кэш картинок каталога'),
        t('Превью из гардероба — скачаются снова, когда понадобятся'),
        size(u.cache),
        clean('cache'),
      ),
      row(
        'update',
        t('Скачанные обновления'),
        t('Установщики новых версий программы'),
        size(u.updates),
        clean('updates'),
      ),
      ...game.map((g) =>
        row(
          'folder',
          t('Остатки модов в игре: {0}', g.folder),
          t(
            '{0} — от другой программы, ручной установки или прошлого языка. Файлы Valve не трогаются.',
            plural(g.files?.length ?? g.files ?? 0, 'файл', 'файла', 'файлов'),
          ),
          size(g),
          cleaner(t('Удалить'), 'game', g.folder, {
            title: t('Удалить моды из папки {0}?', g.folder),
            text: t('Это файлы pak02…pak99 в game/{0}. Твоя библиотека не изменится.', g.folder),
          }),
        ),
      ),
    ),
  ];
}

function diskView(body, { call, request }) {
  let alive = true;
  const block = h('div', { class: 'disk' }, spinner());
  put(body, block);

  function cleaner(label, kind, arg, ask) {
    const b = h('button', { class: 'btn small', type: 'button' }, label);
    b.addEventListener('click', async () => {
      if (ask && !(await confirmDialog({ ...ask, ok: t('Удалить'), danger: true }))) return;
      b.disabled = true;
      const a = await call('diskClean', kind, arg);
      if (a?.ok) toast(t('Готово'), 'success');
      if (alive) load();
    });
    return b;
  }
  const reload = () => {
    if (alive) load();
  };

  function draw(u) {
    fill(block, ...diskSummary(u, { call, cleaner, openUnused: (list) => unusedSheet(list, call, reload) }));
  }

  // A failure (already told by the frame's toast) is shown in place of the sizes, with a way to try again.
  function failed(error) {
    showFailure(block, 'disk', t('Не получилось посчитать место'), error, load);
  }

  async function load() {
    const r = await request('diskUsage');
    if (!alive) return;
    if (r.ok && r.value) draw(r.value);
    else failed(r.ok ? '' : r.error);
  }
  load();
  return {
    destroy() {
      alive = false;
    },
  };
}

const VIEWS = {
  background: backgroundView,
  console: consoleView,
  texts: textsView,
  news: newsView,
  actions: actionsView,
  disk: diskView,
};
