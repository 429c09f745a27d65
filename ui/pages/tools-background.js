// "Фон меню": the maker of a main-menu background. A video or a picture becomes a 1920×1080 WebM clip
// (recorded in the page where the web view can, else by the back end), shown as it will look, then
// sent to the back end, which makes it a background mod and switches it on.
import { h, icon, toast, toggle, fmtSize, t, put, fill } from '../ui.js';
import { setRow } from './tools-parts.js';
import { toWebm, webmType, toWebmByBackEnd } from './webm.js';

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

export function backgroundView(body, { call }) {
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
    // Looped by hand, not with `loop`: the web view's own loop of a short WebM can deadlock its
    // player (the page then stops answering), while going back to the start after the end does not.
    const v = h('video', { src, muted: true, playsinline: true, autoplay: true });
    v.muted = true;
    v.addEventListener('ended', () => {
      v.currentTime = 0;
      v.play().catch(() => {});
    });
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
