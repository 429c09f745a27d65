// The fake back end of the page tests: the page folder served under the program's policy, and the
// requests of `window.zelv` answered from per-test handlers, with every call recorded.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoDir = path.resolve(here, '../../..');
// Screenshots go to the build folder (CTest sets the variable), otherwise to a temporary folder.
export const shotsDir = process.env.ZELV_UI_SHOTS || path.join(os.tmpdir(), 'zelvora-ui-shots');

let dictionary;
// The English dictionary the back end sends for "en".
export function englishDict() {
  dictionary ??= JSON.parse(fs.readFileSync(path.join(repoDir, 'src/i18n/dictionary.json'), 'utf8'));
  return dictionary;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZELV_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none'],
  });
}

// The pages a test opened are closed when it ends: a page left open keeps its timers and
// animations running and slows every later test of the file.
const harnesses = new Set();
afterEach(() => Promise.all([...harnesses].map((h) => h.closePages())));

// One browser and one server for a test file; `open` gives a fresh page with its own fake back end.
export async function harness() {
  const browser = await launchBrowser();
  const server = await startServer();
  const pages = [];
  const h = {
    origin: server.origin,
    async open(opts = {}) {
      const fake = new FakeBackend(opts);
      await fake.attach(browser, server.origin, opts);
      pages.push(fake);
      return fake;
    },
    async closePages() {
      await Promise.all(pages.splice(0).map((p) => p.context.close().catch(() => {})));
    },
    async close() {
      harnesses.delete(h);
      await Promise.all(pages.map((p) => p.context.close().catch(() => {})));
      await browser.close();
      await server.close();
    },
  };
  harnesses.add(h);
  return h;
}

export class FakeBackend {
  // handlers: method -> answer value, or function(args, fake) answering (possibly async) a value;
  // a thrown error becomes a failed request with its message, as the shell reports it.
  constructor({ view = null, handlers = {}, lang = 'ru', dict } = {}) {
    this.view = view;
    this.calls = [];
    this.answered = 0;
    this.errors = [];
    this.handlers = {
      i18n: () => ({ lang, dict: lang === 'en' ? (dict ?? englishDict()) : {} }),
      view: () => this.view,
      rendererReady: true,
      whatsNew: [],
      ...handlers,
    };
  }

  // `blankPages`: page ids served as pages that show and ask nothing, for tests of the frame or of
  // another page that must not see the requests of the page every start opens on.
  async attach(
    browser,
    origin,
    {
      path: urlPath = '/',
      viewport = { width: 1280, height: 800 },
      colorScheme = 'dark',
      clock = false,
      deviceScaleFactor = 1,
      reducedMotion = 'no-preference',
      blankPages = [],
      beforeLoad = null,
    } = {},
  ) {
    this.context = await browser.newContext({ viewport, colorScheme, deviceScaleFactor, reducedMotion });
    // Waits end on what they wait for; the limit only catches a hang, and a loaded machine is slow.
    this.context.setDefaultTimeout(120000);
    for (const id of blankPages) {
      await this.context.route(`${origin}/pages/${id}.js`, (route) =>
        route.fulfill({
          contentType: 'text/javascript',
          body: 'export function mount() { return {}; }',
        }),
      );
    }
    // Routes the test needs before the page loads (pictures of remote hosts, for one).
    if (beforeLoad) await beforeLoad(this.context);
    this.page = await this.context.newPage();
    this.page.on('pageerror', (e) => this.errors.push(String(e.stack || e)));
    this.page.on('console', (m) => {
      if (m.type() === 'error') this.errors.push(m.text());
    });
    await this.page.exposeFunction('__zelvFake', (method, args) => this.answer(method, args));
    if (clock) await this.page.clock.install({ time: typeof clock === 'number' ? clock : Date.UTC(2026, 0, 15, 12) });
    await this.page.goto(origin + urlPath);
  }

  async answer(method, args) {
    this.calls.push({ method, args });
    const h = Object.hasOwn(this.handlers, method) ? this.handlers[method] : null;
    try {
      const value = typeof h === 'function' ? await h(args, this) : h;
      return { value: value === undefined ? null : value };
    } catch (e) {
      return { failed: e.message || String(e) };
    } finally {
      this.answered++;
    }
  }

  // Waits until the page has received every answer given so far and run what it does with them
  // (the page's own timers play no part, so this holds with its clock paused too).
  async delivered() {
    await this.page.waitForFunction((n) => (window.__zelvAnswered || 0) >= n, this.answered);
  }

  // Stops the page's fake clock (installed with `clock`), so timers only run when the test advances it.
  // The clock keeps running until the pause lands: under load the moment read may be past by then,
  // so the pause is tried again further ahead.
  async pauseClock() {
    for (let ahead = 500; ; ahead *= 2) {
      const now = await this.page.evaluate(() => Date.now());
      try {
        await this.page.clock.pauseAt(now + ahead);
        return;
      } catch (e) {
        if (!/to the past/.test(String(e)) || ahead > 60000) throw e;
      }
    }
  }

  // Waits until every request made so far was answered and the page has run what it does with the
  // answers: after this, an answer the page ignores has had its chance to show.
  async settled() {
    await this.until((f) => f.answered === f.calls.length);
    await this.delivered();
  }

  // Waits until `fn` (given this fake) holds, polling the recorded calls. The limit only catches a
  // hang: a loaded machine may take long.
  async until(fn, timeout = 120000) {
    const end = Date.now() + timeout;
    while (!fn(this)) {
      if (Date.now() > end) throw new Error('condition not reached: ' + fn);
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  callsOf(method) {
    return this.calls.filter((c) => c.method === method).map((c) => c.args);
  }

  emit(channel, payload) {
    return this.page.evaluate(([c, p]) => window.__zelvEmit(c, p), [channel, payload]);
  }

  // A new view: what `view` answers from now on, and the event the scheduler would send.
  setView(view) {
    this.view = view;
    return this.emit('view', view);
  }

  drag(kind, detail) {
    return this.page.evaluate(([k, d]) => window.__zelvDrag(k, d), [kind, detail]);
  }

  async screenshot(name) {
    fs.mkdirSync(shotsDir, { recursive: true });
    const file = path.join(shotsDir, name + '.png');
    await this.page.screenshot({ path: file });
    return file;
  }
}
