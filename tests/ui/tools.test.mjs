// The tools page against the fake back end: the background maker (its recording really runs in the
// page), console options, game texts, news, quick actions and disk space.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view } from './support/views.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

async function page(handlers = {}, { section = null, lang = 'ru', over = {}, clock = false } = {}) {
  const fake = await h.open({ view: view(over), handlers, lang, clock, blankPages: ['home'] });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(([s]) => window.__nav('tools', s), [section]);
  await fake.page.waitForSelector('.tools-body');
  if (clock) await fake.pauseClock();
  return fake;
}
const segs = (p) =>
  p.evaluate(() =>
    [...document.querySelectorAll('.tools-nav .seg')].map(
      (s) => s.textContent + (s.classList.contains('active') ? '*' : ''),
    ),
  );
const texts = (p, sel) => p.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), sel);
const toasts = (p) => texts(p, '.toast');
// Page errors other than the pages not built yet.
const errorsOf = (fake) => fake.errors.filter((e) => !/status of 404|pages\/home\.js/.test(e));

test('sections: the page opens on the background; an action picks a section once', async () => {
  const fake = await page({
    consoleGet: { options: [], settings: {}, extra: '', file: null, execInLaunch: true },
    textsList: { items: [] },
  });
  const { page: p } = fake;
  assert.deepEqual(await segs(p), [
    'Фон меню*',
    'Миникарта и консоль',
    'Надписи',
    'Новости',
    'Быстрые действия',
    'Место',
  ]);
  assert.ok(await p.isVisible('.bg-card'));
  await p.evaluate(() => window.__nav('tools', 'console'));
  await p.waitForSelector('.tools-actions');
  await p.evaluate(() => window.__nav('tools', 'console'));
  await p.evaluate(() => window.__nav('tools', 'nonsense'));
  assert.equal(fake.callsOf('consoleGet').length, 1, 'the open section is not built again');
  const direct = await page({ textsList: { items: [] } }, { section: 'texts' });
  await direct.page.waitForSelector('.search.wide');
  assert.deepEqual(
    (await segs(direct.page)).filter((s) => s.endsWith('*')),
    ['Надписи*'],
  );
  assert.deepEqual(errorsOf(fake).concat(errorsOf(direct)), []);
});

// Sets a file on the maker's hidden input, made in the page (name, type and bytes from a data address).
async function choose(p, name, type, dataUrl = 'data:,x') {
  await p.evaluate(
    async ([n, ty, u]) => {
      const input = document.querySelector('.tools-body input[type=file]');
      const [head, data] = u.split(',');
      const bin = head.endsWith(';base64') ? atob(data) : decodeURIComponent(data);
      const bytes = Uint8Array.from(bin, (ch) => ch.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], n, { type: ty }));
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
    },
    [name, type, dataUrl],
  );
}
// A picture drawn in the page: a gradient with a white square, as a PNG data address.
const picture = (p) =>
  p.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 240;
    const g = c.getContext('2d');
    const gr = g.createLinearGradient(0, 0, 320, 240);
    gr.addColorStop(0, '#f60');
    gr.addColorStop(1, '#06f');
    g.fillStyle = gr;
    g.fillRect(0, 0, 320, 240);
    g.fillStyle = '#fff';
    g.fillRect(140, 100, 40, 40);
    return c.toDataURL('image/png');
  });
// A WebM clip of `secs` seconds recorded in the page from a canvas, for the video cases.
const clip = (p, secs) =>
  p.evaluate(async (s) => {
    const c = document.createElement('canvas');
    c.width = 64;
    c.height = 36;
    const g = c.getContext('2d');
    const rec = new MediaRecorder(c.captureStream(30), { mimeType: 'video/webm' });
    const parts = [];
    rec.ondataavailable = (e) => parts.push(e.data);
    const done = new Promise((r) => {
      rec.onstop = r;
    });
    rec.start(100);
    const end = performance.now() + s * 1000;
    // Drawn for the length, and on until the encoder has given data (it lags on a loaded machine).
    await new Promise((r) => {
      const f = () => {
        g.fillStyle = `hsl(${performance.now() % 360},80%,50%)`;
        g.fillRect(0, 0, 64, 36);
        if (performance.now() < end || !parts.some((x) => x.size)) requestAnimationFrame(f);
        else r();
      };
      f();
    });
    rec.stop();
    await done;
    const blob = new Blob(parts, { type: 'video/webm' });
    return await new Promise((r) => {
      const fr = new FileReader();
      fr.onload = () => r(fr.result);
      fr.readAsDataURL(blob);
    });
  }, secs);

// The WebM clip of a data address with its length declared (ms): a Duration element added to the
// segment's Info, which a browser's recorder leaves out.
function withDuration(dataUrl, ms) {
  const b = Buffer.from(dataUrl.split(',')[1], 'base64');
  const width = (x) => {
    let n = 1;
    while (!(x & (0x80 >> (n - 1)))) n++;
    return n;
  };
  const size = (at) => {
    const n = width(b[at]);
    let v = BigInt(b[at] & (0xff >> n));
    for (let i = 1; i < n; i++) v = (v << 8n) | BigInt(b[at + i]);
    return { n, v, unknown: v === (1n << BigInt(7 * n)) - 1n };
  };
  const vint8 = (v) => {
    const o = Buffer.alloc(8);
    o.writeBigUInt64BE(v);
    o[0] = 1;
    return o;
  };
  const ebml = size(4);
  const seg = 4 + ebml.n + Number(ebml.v);
  assert.equal(b.readUInt32BE(seg), 0x18538067, 'a segment after the header');
  const segSize = size(seg + 4);
  let at = seg + 4 + segSize.n;
  while (b.readUInt32BE(at) !== 0x1549a966) {
    const s = size(at + 4);
    at += 4 + s.n + Number(s.v);
  }
  const info = size(at + 4);
  const duration = Buffer.alloc(11);
  duration.set([0x44, 0x89, 0x88]);
  duration.writeDoubleBE(ms, 3);
  const body = b.subarray(at + 4 + info.n, at + 4 + info.n + Number(info.v));
  const out = Buffer.concat([
    b.subarray(0, seg + 4),
    segSize.unknown
      ? b.subarray(seg + 4, seg + 4 + segSize.n)
      : vint8(segSize.v + BigInt(duration.length + 8 - info.n)),
    b.subarray(seg + 4 + segSize.n, at + 4),
    vint8(info.v + BigInt(duration.length)),
    body,
    duration,
    b.subarray(at + 4 + info.n + Number(info.v)),
  ]);
  return 'data:video/webm;base64,' + out.toString('base64');
}

test('background maker: refusals, the slider from a video, the zoom row for a picture, the same file twice', async () => {
  const fake = await page();
  const { page: p } = fake;
  const zoomShown = () => p.evaluate(() => [...document.querySelectorAll('.bg-side .set-row')][1].checkVisibility());
  const slider = () =>
    p.evaluate(() => [
      document.querySelector('.bg-seconds').value,
      document.querySelector('.bg-side .range-val').textContent,
    ]);
  assert.equal(await p.isDisabled('.bg-buttons .btn.primary'), true);
  await choose(p, 'notes.txt', 'text/plain');
  await fake.drag('drop', { position: { x: 400, y: 300 }, paths: ['/home/u/notes.txt'] });
  await fake.drag('drop', { position: { x: 400, y: 300 }, paths: ['/home/u/missing.png'] });
  await p.waitForFunction(() => document.querySelectorAll('.toast').length >= 3);
  assert.deepEqual(new Set(await toasts(p)), new Set(['Нужен видеофайл или картинка']));
  assert.ok(await p.isVisible('.bg-empty'), 'a refused file leaves the placeholder');

  // Lengths: a clip sets its whole seconds, kept within the slider's bounds 4 and 30 (two clips declare
  // a length longer than their pictures).
  const short = await clip(p, 1.2);
  const setSlider = (n) =>
    p.evaluate((v) => {
      const s = document.querySelector('.bg-seconds');
      s.value = v;
      s.dispatchEvent(new Event('input'));
    }, n);
  for (const [name, data, want] of [
    ['seven.webm', withDuration(short, 7400), '7'],
    ['long.webm', withDuration(short, 45000), '30'],
    ['short.webm', short, '4'],
  ]) {
    await setSlider(17);
    await choose(p, name, 'video/webm', data);
    await p
      .waitForFunction(
        ([n, v]) =>
          document.querySelector('.bg-name')?.textContent === n && document.querySelector('.bg-seconds').value === v,
        [name, want],
      )
      .catch(async (e) =>
        assert.fail(
          `${name}: ${e.message} ${JSON.stringify(
            await p.evaluate(() => {
              const v = document.querySelector('.bg-preview video');
              return [v?.readyState, v?.duration, v?.error?.message, document.querySelector('.bg-seconds').value];
            }),
          )}`,
        ),
      );
    assert.deepEqual(await slider(), [want, want + ' с'], name);
  }
  // The preview of the last clip plays by itself, muted, and starts over after its end.
  await p.evaluate(() => {
    const v = document.querySelector('.bg-preview video');
    let last = 0;
    v.addEventListener('timeupdate', () => {
      if (v.currentTime < last) window.__previewAgain = true;
      last = v.currentTime;
    });
  });
  await p.waitForFunction(() => {
    const v = document.querySelector('.bg-preview video');
    return window.__previewAgain && !v.paused && v.muted;
  });
  assert.equal(await zoomShown(), false, 'no zoom row for a video');
  await setSlider(17);
  assert.deepEqual(await slider(), ['17', '17 с']);

  // A picture (dropped, read back from its path) keeps the slider and shows the zoom row; its name is text.
  await fake.drag('drop', { position: { x: 400, y: 300 }, paths: ['/home/u/sunset.png'] });
  await p.waitForSelector('.bg-preview img');
  assert.deepEqual(await slider(), ['17', '17 с']);
  assert.equal(await zoomShown(), true);
  assert.equal(await p.textContent('.bg-name'), 'sunset.png');
  const odd = '<img src=x onerror=alert(1)>.png';
  await choose(p, odd, 'image/png', await picture(p));
  assert.equal(await p.textContent('.bg-name'), odd);
  await p.evaluate(() => {
    window.loads = 0;
    new MutationObserver(() => window.loads++).observe(document.querySelector('.bg-preview'), { childList: true });
  });
  const pic = await picture(p);
  await choose(p, 'a.png', 'image/png', pic);
  await choose(p, 'a.png', 'image/png', pic);
  assert.equal(await p.evaluate(() => window.loads), 2, 'the same file chosen twice loads twice');
  assert.equal(await p.isDisabled('.bg-buttons .btn.primary'), false);
});

test('background maker in the smallest window: the row titles stay whole words, the slider gives way, the preview stays 16:9', async () => {
  for (const [lang, titles] of [
    ['ru', ['Длительность', 'Плавное приближение']],
    ['en', ['Length', 'Slow zoom']],
  ]) {
    const fake = await h.open({ view: view(), lang, blankPages: ['home'], viewport: { width: 940, height: 600 } });
    const { page: p } = fake;
    await p.waitForSelector('.nav-item.active', { state: 'attached' });
    await p.evaluate(() => window.__nav('tools'));
    await p.waitForSelector('.bg-side .range');
    // Lines a title's text takes: one rectangle per line of its text node.
    const lines = await p.evaluate(() =>
      [...document.querySelectorAll('.bg-side .set-title')].map((e) => {
        const r = document.createRange();
        r.selectNodeContents(e);
        return [e.textContent, new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size];
      }),
    );
    assert.deepEqual(
      lines,
      titles.map((x) => [x, 1]),
    );
    const slider = await p.evaluate(() => document.querySelector('.bg-seconds').getBoundingClientRect().width);
    assert.ok(slider >= 70 && slider < 150, `the slider narrows (${slider}px)`);
    // The preview shows the clip as the game will, however tall the side column grows.
    const ratio = await p.evaluate(() => {
      const r = document.querySelector('.bg-preview').getBoundingClientRect();
      return r.width / r.height;
    });
    assert.ok(Math.abs(ratio - 16 / 9) < 0.02, `${lang}: preview ${ratio}`);
    await fake.close();
  }
});

test('recording: a picture zooms by 8 % over the length, or stays still; the result is a WebM clip', async () => {
  const fake = await page();
  const { page: p } = fake;
  const pic = await picture(p);
  const run = (zoom) =>
    p.evaluate(
      async ([u, z]) => {
        const { toWebm } = await import('/pages/webm.js');
        const widths = [];
        const orig = CanvasRenderingContext2D.prototype.drawImage;
        CanvasRenderingContext2D.prototype.drawImage = function (img, x, y, w, hh) {
          if (this.canvas.width === 1920) widths.push(w);
          return orig.apply(this, arguments);
        };
        const progress = [];
        try {
          const file = new File([Uint8Array.from(atob(u.split(',')[1]), (ch) => ch.charCodeAt(0))], 'p.png', {
            type: 'image/png',
          });
          // A clock that moves one frame (1/30 s) each time it is read: the same drawing however busy the machine.
          let tick = -1;
          const out = await toWebm(file, 2, z, (x) => progress.push(x), { now: () => (++tick * 1000) / 30 });
          const head = [...new Uint8Array(await out.slice(0, 4).arrayBuffer())];
          const v = document.createElement('video');
          v.src = URL.createObjectURL(out);
          const playable = await new Promise((r) => {
            v.onloadedmetadata = () => r(true);
            v.onerror = () => r(false);
          });
          return {
            first: widths[0],
            last: widths.at(-1),
            type: out.type,
            size: out.size,
            head,
            playable,
            progress: [progress[0] < 0.2, progress.at(-1), progress.every((x, i) => !i || x >= progress[i - 1])],
          };
        } finally {
          CanvasRenderingContext2D.prototype.drawImage = orig;
        }
      },
      [pic, zoom],
    );
  const on = await run(true);
  assert.equal(on.first, 1920, 'a 4:3 picture covers 1920x1080 by its width');
  assert.ok(Math.abs(on.last / on.first - 1.08) < 1e-9, `ends 8 % larger: ${on.last / on.first}`);
  assert.deepEqual(
    [on.type, on.head, on.playable, on.progress],
    ['video/webm', [0x1a, 0x45, 0xdf, 0xa3], true, [true, 1, true]],
  );
  assert.ok(on.size > 1000);
  const off = await run(false);
  assert.deepEqual([off.first, off.last], [1920, 1920]);
});

test('recording then adding: the clip and the file name reach the back end; a failed upload keeps the clip', async () => {
  let fail = true;
  const fake = await page({ createBackground: () => (fail ? { ok: false } : { ok: true }) });
  const { page: p } = fake;
  await choose(p, 'Закат над рекой.png', 'image/png', await picture(p));
  await p.evaluate(() => {
    const s = document.querySelector('.bg-seconds');
    s.value = 4;
    s.dispatchEvent(new Event('input'));
  });
  // What the progress area and the button show while recording, seen as it changes.
  await p.evaluate(() => {
    window.seen = [];
    const main = document.querySelector('.bg-buttons .btn.primary');
    new MutationObserver(() => {
      const pill = document.querySelector('.progress-pill');
      if (pill) window.seen.push([pill.textContent, main.disabled]);
    }).observe(document.querySelector('.bg-progress'), { subtree: true, childList: true, characterData: true });
  });
  await p.click('.bg-buttons .btn.primary');
  // The recorder's end is awaited however slow the machine; the limit only catches a hang.
  await p.waitForSelector('.bg-buttons .btn.primary:not([disabled]) >> text=Добавить в моды', { timeout: 180000 });
  const seen = await p.evaluate(() => window.seen);
  assert.deepEqual(seen[0], ['0%', true], 'busy while recording, from 0 %');
  const pcts = seen.map(([text, busy]) => (assert.match(text, /^\d+%$/), assert.equal(busy, true), parseInt(text, 10)));
  assert.ok(pcts.every((x, i) => !i || x >= pcts[i - 1]) && pcts.at(-1) === 100, pcts.join(' '));
  assert.match(await p.textContent('.bg-name'), /^Готовый фон · \d+(\.\d)? (КБ|МБ)$/);
  assert.equal(await p.textContent('.bg-progress'), 'Так фон будет выглядеть в игре. Нажми «Добавить в моды».');
  await p.click('.bg-buttons .btn.primary');
  await fake.until((f) => f.callsOf('createBackground').length === 1);
  await p.waitForSelector('.bg-buttons .btn.primary:not([disabled])');
  assert.equal(await p.textContent('.bg-buttons .btn.primary'), 'Добавить в моды', 'a refused clip can be sent again');
  fail = false;
  await p.click('.bg-buttons .btn.primary');
  await p.waitForSelector('.bg-buttons .btn.primary >> text=Сделать фоном');
  assert.equal(
    await p.textContent('.bg-progress'),
    'Готово! Фон включён в «Мои моды» — увидишь его при следующем запуске Dota.',
  );
  const [first, second] = fake.callsOf('createBackground');
  assert.deepEqual(first, second, 'the same clip twice');
  const [body, name] = second;
  assert.equal(name, encodeURIComponent('Закат над рекой.png'));
  const bytes = Buffer.from(body.base64, 'base64');
  assert.equal(body.type, 'video/webm');
  assert.deepEqual([...bytes.subarray(0, 4)], [0x1a, 0x45, 0xdf, 0xa3], 'an EBML (WebM) stream');
  assert.ok(bytes.length > 2000);
  assert.deepEqual(errorsOf(fake), []);
});

// A loaded machine: the encoder gives nothing until the length has passed, and what it holds when
// stopped before then is lost. The recording waits for its data instead of ending empty.
test('recording with a lagging encoder still gives the clip', async () => {
  const fake = await page();
  const { page: p } = fake;
  const pic = await picture(p);
  const got = await p.evaluate(async (u) => {
    const { toWebm } = await import('/pages/webm.js');
    const Real = window.MediaRecorder;
    let ready = false;
    window.MediaRecorder = class extends Real {
      constructor(...args) {
        super(...args);
        const held = [];
        let deliver = null;
        super.ondataavailable = (e) => {
          if (this.lost) return;
          held.push(e);
          if (ready && deliver) for (const x of held.splice(0)) deliver(x);
        };
        Object.defineProperty(this, 'ondataavailable', {
          set: (fn) => {
            deliver = fn;
          },
          get: () => deliver,
        });
      }
      stop() {
        this.lost = !ready;
        super.stop();
      }
    };
    try {
      const file = new File([Uint8Array.from(atob(u.split(',')[1]), (ch) => ch.charCodeAt(0))], 'p.png', {
        type: 'image/png',
      });
      const out = await toWebm(file, 1, true, (x) => {
        if (x >= 1)
          setTimeout(() => {
            ready = true;
          });
      });
      return { size: out.size, head: [...new Uint8Array(await out.slice(0, 4).arrayBuffer())] };
    } catch (e) {
      return { error: e.message };
    } finally {
      window.MediaRecorder = Real;
    }
  }, pic);
  assert.deepEqual(got.head, [0x1a, 0x45, 0xdf, 0xa3], JSON.stringify(got));
  assert.ok(got.size > 1000);
  // A recorder that never gives anything ends in a plain failure, not an empty clip.
  const failed = await p.evaluate(async (u) => {
    const { toWebm } = await import('/pages/webm.js');
    const Real = window.MediaRecorder;
    window.MediaRecorder = class extends Real {
      constructor(...args) {
        super(...args);
        Object.defineProperty(this, 'ondataavailable', { set: () => {}, get: () => null });
      }
    };
    try {
      const file = new File([Uint8Array.from(atob(u.split(',')[1]), (ch) => ch.charCodeAt(0))], 'p.png', {
        type: 'image/png',
      });
      const seen = [];
      await toWebm(file, 0.2, false, (x) => seen.push(x), { grace: 0.3 });
      return 'no failure';
    } catch (e) {
      return e.message;
    } finally {
      window.MediaRecorder = Real;
    }
  }, pic);
  assert.equal(failed, 'Запись не получилась — попробуй ещё раз');
});

// Where the web view cannot record WebM, the back end records from the file: the page sends it with
// the length and the zoom, shows the progress the back end reports and the clip it answers; a
// failure is a toast, a cancel (from the task list) is silent.
test('recording without WebM support: the back end records the clip, with its progress, failure and cancel', async () => {
  let answer = null;
  let release = null;
  const fake = await page({
    recordBackground: async () => {
      await new Promise((r) => {
        release = r;
      });
      return answer();
    },
  });
  const { page: p } = fake;
  const made = await clip(p, 0.3);
  await p.evaluate(() => {
    MediaRecorder.isTypeSupported = () => false;
  });
  await choose(p, 'Закат.png', 'image/png', await picture(p));
  await p.evaluate(() => {
    const s = document.querySelector('.bg-seconds');
    s.value = 6;
    s.dispatchEvent(new Event('input'));
  });
  const main = '.bg-buttons .btn.primary';
  const pill = () => p.evaluate(() => document.querySelector('.progress-pill')?.textContent ?? null);

  answer = () => ({ type: 'video/webm', base64: made.split(',')[1] });
  await p.click(main);
  await fake.until((f) => f.callsOf('recordBackground').length === 1 && release);
  const [body, seconds, zoom] = fake.callsOf('recordBackground')[0];
  assert.deepEqual([body.type, seconds, zoom], ['image/png', 6, true]);
  assert.deepEqual(
    [...Buffer.from(body.base64, 'base64').subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''),
    'PNG',
  );
  assert.deepEqual([await pill(), await p.isDisabled(main)], ['0%', true]);
  await fake.emit('backgroundProgress', { progress: 0.376 });
  assert.equal(await pill(), '37%');
  release();
  await p.waitForSelector(main + ':not([disabled]) >> text=Добавить в моды');
  assert.match(await p.textContent('.bg-name'), /^Готовый фон · \d+(\.\d)? (Б|КБ)$/);
  assert.equal(await p.textContent('.bg-progress'), 'Так фон будет выглядеть в игре. Нажми «Добавить в моды».');

  // Another file, then a failure and a cancel: the file stays, the button is free again.
  for (const [give, toastsWanted] of [
    [
      () => {
        throw new Error('Нужен видеофайл или картинка');
      },
      ['Нужен видеофайл или картинка'],
    ],
    [() => ({ cancelled: true }), []],
  ]) {
    await p.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
    await choose(p, 'Закат.png', 'image/png', await picture(p));
    answer = give;
    release = null;
    const calls = fake.callsOf('recordBackground').length;
    await p.click(main);
    await fake.until((f) => f.callsOf('recordBackground').length === calls + 1 && release);
    release();
    await p.waitForSelector(main + ':not([disabled])');
    await fake.delivered();
    assert.deepEqual(
      [await toasts(p), await p.textContent('.bg-progress'), await p.textContent(main)],
      [toastsWanted, '', 'Сделать фоном'],
    );
  }
  assert.deepEqual(errorsOf(fake), []);
});

test('background maker: the real-time hint only where the web view records the clip itself', async () => {
  const HINT = 'Видео записывается в реальном времени';
  for (const [records, shown] of [
    [true, true],
    [false, false],
  ]) {
    const fake = await h.open({
      view: view(),
      blankPages: ['home'],
      // A web view without a WebM encoder leaves the clip to the back end.
      beforeLoad: records
        ? null
        : (context) =>
            context.addInitScript(() => {
              if (window.MediaRecorder) MediaRecorder.isTypeSupported = () => false;
            }),
    });
    const p = fake.page;
    await p.waitForSelector('.nav-item.active', { state: 'attached' });
    await p.evaluate(() => window.__nav('tools', 'background'));
    await p.waitForSelector('.bg-card');
    const hints = await texts(p, '.tools-body .hint');
    assert.equal(
      hints.some((x) => x.includes(HINT)),
      shown,
      `records: ${records}`,
    );
    await fake.close();
  }
});

const OPTIONS = [
  { key: 'mmColor', convar: 'cl_minimap_color', type: 'color', label: 'Цвет союзников', desc: '', def: [0, 255, 16] },
  {
    key: 'mmSize',
    convar: 'dota_minimap_hero_size',
    type: 'range',
    label: 'Размер героев',
    desc: 'на миникарте',
    def: 600,
    min: 300,
    max: 1200,
    step: 50,
  },
  { key: 'fps', convar: 'cl_showfps', type: 'toggle', label: 'Счётчик FPS', desc: '<b>x</b>', def: 1 },
];

test('console: the form from the table, saved values and defaults, the save payload, the banner', async () => {
  for (const [saved, execInLaunch, want, banner] of [
    [
      {},
      false,
      { mmColor: { on: false, value: [0, 255, 16] }, mmSize: { on: false, value: 600 }, fps: { on: false, value: 1 } },
      true,
    ],
    [
      { mmColor: { on: true, value: [255, 1, 171] }, mmSize: { on: true, value: 900 }, fps: { on: true, value: 1 } },
      true,
      { mmColor: { on: true, value: [255, 1, 171] }, mmSize: { on: true, value: 900 }, fps: { on: true, value: 1 } },
      false,
    ],
  ]) {
    const fake = await page(
      {
        consoleGet: {
          options: OPTIONS,
          settings: saved,
          extra: 'fps_max 240',
          file: '/g/cfg/autoexec.cfg',
          execInLaunch,
        },
      },
      { section: 'console' },
    );
    const { page: p } = fake;
    await p.waitForSelector('.tools-body .set-row');
    assert.deepEqual(await texts(p, '.tools-body .set-row .set-desc'), [
      'cl_minimap_color',
      'dota_minimap_hero_size — на миникарте',
      'cl_showfps — <b>x</b>',
    ]);
    assert.equal(await p.textContent('.set-desc.mono'), 'Файл: /g/cfg/autoexec.cfg');
    assert.equal(await p.inputValue('textarea.field.area'), 'fps_max 240');
    assert.equal((await p.textContent('.banner-sub')).includes('+exec autoexec.cfg'), banner);
    await p.click('button >> text=Сохранить');
    await fake.until((f) => f.callsOf('consoleSave').length === 1);
    assert.deepEqual(fake.callsOf('consoleSave')[0], [want, 'fps_max 240']);
    await fake.close();
  }
  // Edited: a switch flipped, the slider moved (its value shown while sliding), a colour picked, text typed.
  const fake = await page(
    { consoleGet: { options: OPTIONS, settings: {}, extra: null, file: null, execInLaunch: true } },
    { section: 'console' },
  );
  const { page: p } = fake;
  await p.waitForSelector('.tools-body .set-row');
  await p.click('.set-row:nth-child(3) .switch');
  await p.evaluate(() => {
    const r = document.querySelector('.set-row input[type=range]');
    r.value = 1150;
    r.dispatchEvent(new Event('input'));
    const c = document.querySelector('input[type=color]');
    c.value = '#0a0b0c';
    c.dispatchEvent(new Event('input'));
  });
  assert.equal(await p.textContent('.set-row .range-val'), '1150');
  assert.equal(await p.textContent('.set-desc.mono'), '');
  await p.fill('textarea.field.area', 'bind F1 "say hi"');
  await p.click('button >> text=Сохранить');
  await fake.until((f) => f.callsOf('consoleSave').length === 1);
  assert.deepEqual(fake.callsOf('consoleSave')[0], [
    { mmColor: { on: false, value: [10, 11, 12] }, mmSize: { on: false, value: 1150 }, fps: { on: true, value: 1 } },
    'bind F1 "say hi"',
  ]);
});

test('texts: debounce, sequence, results as text, editing, the list and its removal', async () => {
  const answers = [];
  const items = [{ kind: 'dota', key: 'DOTA_Victory', value: 'Победа!', original: 'Победа' }];
  const fake = await page(
    {
      textsList: { items },
      textsSearch: ([q]) => new Promise((r) => answers.push({ q, r })),
      textsSet: ([it]) => ({ ok: true, items: [...items, { ...it }] }),
      textsRemove: () => ({ ok: true, items: [] }),
    },
    { section: 'texts', clock: true },
  );
  const { page: p } = fake;
  await p.waitForSelector('.text-row');
  await p.clock.runFor(60);
  assert.equal(
    await p.evaluate(() => document.activeElement.closest('.search.wide') !== null),
    true,
    'the search has the focus',
  );
  assert.equal(await p.textContent('.tools-body > .group-title'), 'Мои надписи (1)');
  assert.equal(await p.textContent('.card.group .text-row .set-desc'), 'Победа · DOTA_Victory');
  await p.type('.search.wide input', 'W');
  await p.clock.runFor(400);
  assert.equal(answers.length, 0, 'one character sends nothing');
  await p.type('.search.wide input', 'i');
  await p.clock.runFor(200);
  await p.type('.search.wide input', 'n');
  await p.clock.runFor(249);
  assert.equal(answers.length, 0, 'still typing');
  await p.clock.runFor(2);
  await fake.until(() => answers.length === 1);
  await p.clock.runFor(400);
  assert.deepEqual(
    answers.map((a) => a.q),
    ['Win'],
    'one search 250 ms after the last key',
  );
  await p.type('.search.wide input', 's');
  await p.clock.runFor(251);
  await fake.until(() => answers.length === 2);
  // The newer search answers first; the older answer arriving later is ignored.
  answers[1].r({
    ok: true,
    lang: 'russian',
    results: [
      { kind: 'dota', key: 'DOTA_Wins', value: '<i>Победы</i>', mine: null },
      { kind: 'abilities', key: 'A_Win', value: 'Выигрыш', mine: 'Мой "текст"' },
    ],
  });
  await p.waitForSelector('.texts-results .text-row');
  answers[0].r({ ok: true, lang: 'russian', results: [{ kind: 'dota', key: 'OLD', value: 'старое', mine: null }] });
  await fake.until((f) => f.answered === f.calls.length);
  await fake.delivered();
  const rows = await p.evaluate(() =>
    [...document.querySelectorAll('.texts-results .text-row')].map((r) => [
      r.className,
      r.querySelector('.set-title').textContent,
      r.querySelector('.set-desc').textContent,
      r.querySelector('button').textContent,
      !!r.querySelector('i, s i'),
    ]),
  );
  assert.deepEqual(rows, [
    ['set-row text-row', '<i>Победы</i>', 'dota · DOTA_Wins', 'Заменить', false],
    ['set-row text-row changed', 'Мой "текст"', 'Выигрыш · abilities · A_Win', 'Изменить', false],
  ]);
  // Editing: prompt prefilled with the game's text; saved, the list redrawn and the search run again.
  await p.click('.texts-results .text-row >> nth=0 >> button');
  assert.equal(await p.textContent('.sheet p'), 'Сейчас в игре: «<i>Победы</i>»');
  assert.equal(await p.inputValue('.sheet input.field'), '<i>Победы</i>');
  await p.fill('.sheet input.field', 'Виктория');
  await p.click('.sheet .btn.primary');
  // The closed dialog covers the page until its fade-out timer, which runs only on the test's clock.
  await p.clock.runFor(300);
  assert.equal(await p.$('.overlay'), null);
  await fake.until((f) => f.callsOf('textsSet').length === 1 && answers.length === 3);
  assert.deepEqual(fake.callsOf('textsSet')[0], [
    { kind: 'dota', key: 'DOTA_Wins', value: 'Виктория', original: '<i>Победы</i>' },
  ]);
  await p.waitForSelector('.toast >> text=Сохранено — появится в игре после применения модов');
  assert.equal(answers[2].q, 'Wins');
  answers[2].r({ ok: false, error: 'Игра не найдена' });
  await p.waitForSelector('.texts-note >> text=Игра не найдена');
  assert.equal(await p.textContent('.tools-body > .group-title'), 'Мои надписи (2)');
  // Removing the last ones empties and hides the list; an empty search answer names the language.
  await p.click('.card.group .text-row >> nth=0 >> .danger-text');
  await fake.until(() => answers.length === 4);
  assert.deepEqual(fake.callsOf('textsRemove')[0], ['dota', 'DOTA_Victory']);
  answers[3].r({ ok: true, lang: 'russian', results: [] });
  await p.waitForSelector('.texts-note >> text=Такой надписи в игре нет (russian)');
  assert.equal(await p.textContent('.tools-body > .group-title'), '');
  assert.equal(await p.isHidden('.tools-body > .card.group'), true);
  await p.fill('.search.wide input', ' x ');
  await p.clock.runFor(300);
  assert.equal(await p.isVisible('.texts-results > *'), false, 'under two characters empties the results');
  assert.equal(answers.length, 4);
});

test('news: items as text, pills, the 520 cut, dates per language, errors, refresh and the switch', async () => {
  const long = 'а'.repeat(530);
  const items = [
    {
      title: '<b>7.38</b>',
      url: 'https://steam/1',
      date: Date.UTC(2026, 2, 5, 12),
      source: 'Valve',
      official: true,
      patch: true,
      image: null,
      text: long,
    },
    {
      title: 'Блог',
      url: 'https://steam/2',
      date: Date.UTC(2026, 1, 1, 12),
      source: 'PC Gamer',
      official: false,
      patch: true,
      image: null,
      text: '<img src=x onerror=alert(1)>',
    },
  ];
  for (const [lang, date] of [
    ['ru', '5 марта 2026 г.'],
    ['en', '5 March 2026'],
  ]) {
    let n = 0;
    const fake = await page(
      { newsLoad: () => (n++ ? { ok: false, error: 'Steam молчит' } : { ok: true, items }) },
      { section: 'news', lang, over: { settings: { newsNotify: false } } },
    );
    const { page: p } = fake;
    await p.waitForSelector('.news-item');
    const cards = await p.evaluate(() =>
      [...document.querySelectorAll('.news-item')].map((c) => ({
        pills: [...c.querySelectorAll('.pill')].map((x) => x.textContent),
        meta: c.querySelector('.news-meta .muted').textContent,
        title: c.querySelector('h3').textContent,
        text: c.querySelector('.news-text').textContent,
        tags: c.querySelectorAll('b, img').length,
      })),
    );
    assert.equal(cards[0].meta, date + ' · Valve');
    if (lang === 'en') {
      await fake.close();
      continue;
    }
    assert.deepEqual(cards, [
      { pills: ['Патч', 'Valve'], meta: date + ' · Valve', title: '<b>7.38</b>', text: 'а'.repeat(520) + '…', tags: 0 },
      { pills: [], meta: '1 февраля 2026 г. · PC Gamer', title: 'Блог', text: '<img src=x onerror=alert(1)>', tags: 0 },
    ]);
    assert.equal(await p.getAttribute('.news-head .switch', 'aria-checked'), 'false');
    await p.click('.news-head .switch');
    await p.click('.news-item >> nth=1 >> text=Читать в Steam');
    await p.click('.news-head .btn');
    await p.waitForSelector('.news-list >> text=Новости не загрузились');
    assert.equal(await p.textContent('.news-list .empty > div:last-child'), 'Steam молчит');
    await fake.until((f) => f.callsOf('openExternal').length === 1);
    assert.deepEqual(
      [fake.callsOf('newsLoad'), fake.callsOf('updateSettings'), fake.callsOf('openExternal')],
      [[[false], [true]], [[{ newsNotify: true }]], [['https://steam/2']]],
    );
    await fake.close();
  }
  const offline = await page({ newsLoad: null }, { section: 'news' });
  await offline.page.waitForSelector('.news-list >> text=Проверь интернет');
  assert.equal(await offline.page.getAttribute('.news-head .switch', 'aria-checked'), 'true');
});

test('quick actions: the eight tiles, their requests, a missing folder', async () => {
  const fake = await page({ openDotaFolder: ([k]) => k !== 'screenshots' }, { section: 'actions' });
  const { page: p } = fake;
  const titles = await texts(p, '.action-tile b');
  assert.deepEqual(titles, [
    'Проверить файлы Dota',
    'Переподключить моды',
    'Проверить моды',
    'История изменений',
    'Папка игры',
    'Папка модов в игре',
    'Папка конфигов',
    'Скриншоты Dota',
  ]);
  for (const i of [0, 1, 2, 4, 5, 6, 7]) await p.click(`.action-tile >> nth=${i}`);
  await p.waitForSelector('.toast >> text=Папка не найдена');
  assert.equal((await toasts(p)).length, 1);
  assert.deepEqual(
    fake.calls
      .filter((c) => /verifyGame|repairNow|checkHealth|openDotaFolder/.test(c.method))
      .map((c) => [c.method, ...c.args]),
    [
      ['verifyGame'],
      ['repairNow'],
      ['checkHealth'],
      ['openDotaFolder', 'game'],
      ['openDotaFolder', 'mods'],
      ['openDotaFolder', 'cfg'],
      ['openDotaFolder', 'screenshots'],
    ],
  );
  await p.click('.action-tile >> nth=3');
  await p.waitForSelector('.nav-item.active[data-page="mods"], .nav-item.active >> text=Моды');
});

const MB = 1024 * 1024;
const usage = (over = {}) => ({
  library: { count: 12, size: 300 * MB },
  unused: {
    size: 30 * MB,
    list: ['Альфа', 'Бета', 'Гамма', 'Дельта', 'Эпсилон', 'Зета'].map((name, i) => ({
      id: 'u' + i,
      name,
      size: 5 * MB,
      category: 'heroes',
    })),
  },
  trash: { count: 3, size: 10 * MB },
  downloads: { size: 0 },
  merged: { size: 20 * MB },
  cache: { size: 5 * MB },
  updates: { size: 0 },
  game: [{ folder: 'old_mods', size: 15 * MB, files: ['pak02_dir.vpk', 'pak02_000.vpk'] }],
  english: { size: 2 * MB },
  ...over,
});

test('disk: the total, the rows and their buttons, confirms, the unused sheet', async () => {
  let u = usage();
  const fake = await page({ diskUsage: () => u, diskClean: () => ({ ok: true }) }, { section: 'disk' });
  const { page: p } = fake;
  await p.waitForSelector('.disk-row');
  assert.equal(await p.textContent('.disk-total'), '80 МБ можно освободить');
  assert.equal(
    await p.textContent('.disk-hero .muted'),
    'Моды, которыми пользуешься, и английский текст (2.0 МБ) не трогаются.',
  );
  const rows = () =>
    p.evaluate(() =>
      [...document.querySelectorAll('.disk-row')].map((r) => [
        r.querySelector('.set-title').textContent,
        r.querySelector('.set-desc').textContent,
        r.querySelector('.disk-size').textContent,
        r.querySelector('button')?.textContent ?? null,
      ]),
    );
  assert.deepEqual(await rows(), [
    ['Моды в библиотеке', '12 модов', '300 МБ', 'Открыть'],
    ['Не используются', 'Выключены во всех профилях: Альфа, Бета, Гамма, Дельта и ещё 2', '30 МБ', 'Выбрать…'],
    ['Корзина', 'Удалённые моды хранятся две недели, чтобы их можно было вернуть (3)', '10 МБ', 'Очистить'],
    ['Загрузки и временные файлы', 'Остатки скачиваний и распаковки', '0 Б', null],
    ['Старые общие файлы', 'Склейки модов, которые игра больше не использует', '20 МБ', 'Очистить'],
    ['Кэш картинок каталога', 'Превью из гардероба — скачаются снова, когда понадобятся', '5.0 МБ', 'Очистить'],
    ['Скачанные обновления', 'Установщики новых версий программы', '0 Б', null],
    [
      'Остатки модов в игре: old_mods',
      '2 файла — от другой программы, ручной установки или прошлого языка. Файлы Valve не трогаются.',
      '15 МБ',
      'Удалить',
    ],
  ]);
  // Declined confirms send nothing; the game folder's text names game\folder.
  await p.click('.disk-row >> nth=2 >> button');
  assert.deepEqual(await texts(p, '.sheet h3, .sheet p'), [
    'Очистить корзину?',
    'Удалённые моды больше нельзя будет вернуть.',
  ]);
  await p.click('.sheet .btn:not(.danger)');
  await p.waitForFunction(() => !document.querySelector('.overlay.show'));
  await p.click('.disk-row >> nth=7 >> button');
  assert.deepEqual(await texts(p, '.sheet h3, .sheet p'), [
    'Удалить моды из папки old_mods?',
    'Это файлы pak02…pak99 в game/old_mods. Твоя библиотека не изменится.',
  ]);
  await p.click('.sheet .btn.danger');
  await fake.until((f) => f.callsOf('diskClean').length === 1);
  await p.waitForSelector('.toast >> text=Готово');
  u = usage({ game: [], english: { size: 0 } });
  await p.click('.disk-row >> nth=4 >> button');
  await p.click('.disk-row >> nth=0 >> button');
  await p.waitForFunction(
    () => document.querySelector('.disk-hero .muted').textContent === 'Моды, которыми пользуешься, не трогаются.',
  );
  assert.equal((await rows()).length, 7);
  // The unused sheet: all chosen, one unticked, the total follows, nothing chosen disables.
  await p.click('.disk-row >> nth=1 >> button');
  const del = '.sheet .btn.danger';
  assert.equal(await p.textContent(del), 'Удалить (30 МБ)');
  await p.click('.scan-row >> nth=1');
  assert.equal(await p.textContent(del), 'Удалить (25 МБ)');
  assert.deepEqual(
    await p.evaluate(() => [...document.querySelectorAll('.scan-row .check')].map((c) => c.classList.contains('on'))),
    [true, false, true, true, true, true],
  );
  assert.equal(await p.textContent('.scan-row >> nth=0 >> .muted'), 'heroes · 5.0 МБ');
  await p.click(del);
  await fake.until((f) => f.callsOf('diskClean').length === 3);
  assert.deepEqual(fake.callsOf('diskClean'), [
    ['game', 'old_mods'],
    ['merged', null],
    ['unused', ['u0', 'u2', 'u3', 'u4', 'u5']],
  ]);
  assert.deepEqual(fake.callsOf('openLibraryFolder'), [[null]]);
  await fake.until((f) => f.callsOf('diskUsage').length === 4);
  // Nothing chosen: the delete button is off.
  await p.click('.disk-row >> nth=1 >> button');
  for (let i = 0; i < 6; i++) await p.click(`.scan-row >> nth=${i}`);
  assert.equal(await p.isDisabled(del), true);
  assert.equal(await p.textContent(del), 'Удалить (0 Б)');
});

// The console options and the disk sizes each come from one request. A failure (the frame's toast says
// why) shows what failed in place of the content, with no spinner left turning; "Повторить" shows the
// spinner and asks again, a failure again brings the panel back, and an answer draws the section. No
// answer at all is a failure too, without a text of its own.
const FAILING = [
  {
    section: 'console',
    method: 'consoleGet',
    box: '.tools-body .card.group',
    title: 'Не получилось прочитать настройки консоли',
    error: 'Нет доступа к autoexec.cfg',
    answer: () => ({ options: OPTIONS, settings: {}, extra: 'fps_max 240', file: null, execInLaunch: true }),
    drawn: '.tools-body .set-row',
    // An empty form would write over the saved options: saving waits for them.
    async failed(p) {
      assert.equal(await p.isDisabled('.tools-actions .btn.primary'), true);
    },
    async loaded(p) {
      assert.equal(await p.inputValue('textarea.field.area'), 'fps_max 240');
      assert.equal(await p.isDisabled('.tools-actions .btn.primary'), false);
    },
  },
  {
    section: 'disk',
    method: 'diskUsage',
    box: '.disk',
    title: 'Не получилось посчитать место',
    error: 'Папка библиотеки недоступна',
    answer: () => usage(),
    drawn: '.disk-row',
    async failed() {},
    async loaded(p) {
      assert.equal(await p.textContent('.disk-total'), '80 МБ можно освободить');
    },
  },
];

test('console and disk: a failed request shows the failure with "Повторить", which asks again until it loads', async () => {
  for (const c of FAILING) {
    let mode = 'fail';
    const held = [];
    const fake = await page(
      {
        [c.method]: () => {
          if (mode === 'fail') throw new Error(c.error);
          return new Promise((r) => held.push(r));
        },
      },
      { section: c.section },
    );
    const { page: p } = fake;
    const panel = async (n) => {
      await fake.until((f) => f.callsOf(c.method).length === n);
      await fake.settled();
      assert.equal(await p.isVisible(`${c.box} .spinner`), false, c.section);
      assert.deepEqual(await texts(p, `${c.box} .empty-title, ${c.box} .empty > div:not([class])`), [c.title, c.error]);
      assert.deepEqual(await texts(p, `${c.box} .empty .btn`), ['Повторить']);
      assert.equal(await p.isVisible(c.drawn), false, c.section);
      await c.failed(p);
    };
    await panel(1);
    assert.deepEqual(await toasts(p), [c.error], 'the frame tells the failure once');
    await p.click(`${c.box} .empty .btn`);
    await panel(2);
    // The next answer is held: the section waits with its spinner in place of the panel.
    mode = 'hold';
    await p.click(`${c.box} .empty .btn`);
    await fake.until(() => held.length === 1);
    assert.equal(await p.isVisible(`${c.box} .spinner`), true, c.section);
    assert.equal(await p.$(`${c.box} .empty`), null, c.section);
    held[0](c.answer());
    await p.waitForSelector(c.drawn);
    assert.equal(await p.$(`${c.box} .spinner`), null, c.section);
    await c.loaded(p);
    assert.equal(fake.callsOf(c.method).length, 3);
    assert.deepEqual(errorsOf(fake), []);
    await fake.close();

    const none = await page({ [c.method]: null }, { section: c.section });
    await none.page.waitForSelector(`${c.box} .empty`);
    assert.deepEqual(await texts(none.page, `${c.box} .empty-title, ${c.box} .empty > div:not([class])`), [c.title]);
    await none.close();
  }
});
