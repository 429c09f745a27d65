// Records a video or a picture into a 1920x1080 WebM clip in the page, in real time, through a canvas
// and MediaRecorder. The web view encodes through GStreamer; without its VP8/VP9 encoders no type fits,
// and the back end makes the same clip from the file instead.
import { t } from '../ui.js';

export const W = 1920,
  H = 1080,
  FPS = 30,
  BITRATE = 8000000,
  SLICE_MS = 500,
  ZOOM_GROWTH = 0.08;
// Only catches a recorder that never gives data: a loaded machine's encoder may lag far behind.
const GRACE = 120;
const TYPES = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];

// The first WebM type the recorder can write, or null.
export function webmType() {
  const R = window.MediaRecorder;
  if (!R || typeof R.isTypeSupported !== 'function') return null;
  return (
    TYPES.find((type) => {
      try {
        return R.isTypeSupported(type);
      } catch {
        return false;
      }
    }) || null
  );
}

// The scale that makes a source of w by h cover the canvas, times the zoom factor.
export function coverScale(w, h, zoom = 1) {
  return Math.max(W / w, H / h) * zoom;
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () =>
      img.decode
        ? img.decode().then(
            () => resolve(img),
            () => resolve(img),
          )
        : resolve(img);
    img.onerror = () => reject(new Error(t('Нужен видеофайл или картинка')));
    img.src = url;
  });
}

function loadVideo(url) {
  return new Promise((resolve, reject) => {
    const v = document.createElement('video');
    v.muted = true;
    v.playsInline = true;
    v.preload = 'auto';
    v.onloadeddata = () => resolve(v);
    v.onerror = () => reject(new Error(t('Это видео не открывается — попробуй другой формат (MP4 или WebM)')));
    v.src = url;
  });
}

// `grace`: how many seconds past the length the recording waits for the encoder's data at most.
// `now`: the clock the drawing follows, in milliseconds (a test steps it frame by frame).
export async function toWebm(file, seconds, zoom, onProgress, { grace = GRACE, now = () => performance.now() } = {}) {
  const url = URL.createObjectURL(file);
  let stream = null;
  try {
    const isVideo = String(file.type).startsWith('video/');
    const src = isVideo ? await loadVideo(url) : await loadImage(url);
    const sw = isVideo ? src.videoWidth : src.naturalWidth,
      sh = isVideo ? src.videoHeight : src.naturalHeight;
    const canvas = document.createElement('canvas');
    canvas.width = W;
    canvas.height = H;
    const g = canvas.getContext('2d');
    const draw = (factor) => {
      g.fillStyle = '#000';
      g.fillRect(0, 0, W, H);
      if (!sw || !sh) return;
      const s = coverScale(sw, sh, factor);
      const dw = sw * s,
        dh = sh * s;
      g.drawImage(src, (W - dw) / 2, (H - dh) / 2, dw, dh);
    };
    const mimeType = webmType();
    if (!mimeType) throw new Error(t('Запись WebM не поддерживается'));
    const length = isVideo && Number.isFinite(src.duration) && src.duration > 0 ? src.duration : Infinity;
    const total = Math.min(seconds, length);
    draw(1);
    stream = canvas.captureStream(FPS);
    const chunks = [];
    const rec = new MediaRecorder(stream, { mimeType, videoBitsPerSecond: BITRATE });
    rec.ondataavailable = (e) => {
      if (e.data && e.data.size) chunks.push(e.data);
    };
    const stopped = new Promise((resolve) => {
      rec.onstop = resolve;
    });
    if (isVideo) {
      src.currentTime = 0;
      await src.play().catch(() => {});
    }
    rec.start(SLICE_MS);
    const start = now();
    // The encoder may lag behind the drawing (a loaded machine): frames still queued when the
    // recorder stops are lost, so the recording goes on, holding the last frame, until it has given
    // data; a recorder silent for `grace` seconds or its own length past the end has failed.
    await new Promise((resolve) => {
      const frame = () => {
        const elapsed = (now() - start) / 1000;
        draw(!isVideo && zoom ? 1 + (ZOOM_GROWTH * Math.min(elapsed, total)) / total : 1);
        onProgress?.(Math.min(1, elapsed / total));
        const done = elapsed >= total || (isVideo && src.ended);
        if (done && (chunks.length || elapsed >= total + Math.max(grace, total) || rec.state !== 'recording'))
          resolve();
        else {
          if (done && !asked) {
            asked = true;
            rec.requestData();
          }
          requestAnimationFrame(frame);
        }
      };
      let asked = false;
      requestAnimationFrame(frame);
    });
    if (rec.state !== 'inactive') rec.stop();
    if (isVideo) src.pause();
    await stopped;
    const out = new File(chunks, 'background.webm', { type: 'video/webm' });
    const head = new Uint8Array(await out.slice(0, 4).arrayBuffer());
    if (out.size < 5 || head[0] !== 0x1a || head[1] !== 0x45 || head[2] !== 0xdf || head[3] !== 0xa3) {
      throw new Error(t('Запись не получилась — попробуй ещё раз'));
    }
    onProgress?.(1);
    return out;
  } finally {
    if (stream) for (const tr of stream.getTracks()) tr.stop();
    URL.revokeObjectURL(url);
  }
}

// The same clip made by the back end from the file: its progress comes as events, a cancel from the
// task list as an AbortError.
export async function toWebmByBackEnd(file, seconds, zoom, onProgress) {
  const off = window.zelv.on('backgroundProgress', (p) =>
    onProgress?.(Math.min(1, Math.max(0, Number(p?.progress) || 0))),
  );
  try {
    const out = await window.zelv.call('recordBackground', file, seconds, zoom);
    onProgress?.(1);
    return out;
  } finally {
    off();
  }
}
