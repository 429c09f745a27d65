// The fake back end of the page tests: the page folder served under the program's policy, and the
// requests of `window.zelv` answered from per-test handlers, with every call recorded.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { afterEach } from 'node:test';
import { startServer } from './server.mjs';

// Required, not imported: importing the package from a module first scans its half-megabyte bundle
// for the names it exports, about half a second of the processor in every test file.
const { chromium } = createRequire(import.meta.url)('playwright-core');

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

// Chromium's headless shell: the tests need no window, and a page test costs about a seventh less of
// the processor there than in the browser run headless. One raster thread: the window is drawn and
// composited in software, and on a loaded machine a layout walk with one thread cost about a fifth less
// of the processor than with the default pool.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZELV_CHROMIUM || '/usr/bin/chromium-headless-shell',
    args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none', '--num-raster-threads=1'],
  });
}

// The pages a test opened are given back when it ends: a page left open keeps its timers and
// animations running and slows every later test of the file. A test that failed takes its pages'
// contexts with it, so nothing it left behind reaches the next test.
const harnesses = new Set();
afterEach((t) => Promise.all([...harnesses].map((h) => h.closePages(t.passed === true))));

// One browser and one server for a test file; `open` gives a fresh page with its own fake back end.
export async function harness() {
  const browser = await launchBrowser();
  const server = await startServer();
  const tabs = new Tabs(browser);
  const pages = [];
  const h = {
    origin: server.origin,
    async open(opts = {}) {
      const fake = new FakeBackend(opts);
      const tab = await tabs.take(opts);
      pages.push(fake);
      let given = null;
      fake.release = (clean) => {
        if (!given) {
          pages.splice(pages.indexOf(fake), 1);
          given = tabs.give(tab, clean);
        }
        return given;
      };
      await fake.attach(tab, server.origin, opts);
      return fake;
    },
    async closePages(passed = false) {
      await Promise.all(pages.slice().map((p) => p.release(passed)));
    },
    async close() {
      harnesses.delete(h);
      await h.closePages();
      await tabs.close();
      await browser.close();
      await server.close();
    },
  };
  harnesses.add(h);
  return h;
}

// What a test may change on a kept page that loading the page anew does not undo: such a page is closed
// when the test gives it back. Routes are taken away instead, and the media and window size set anew.
const PAGE_MARKS = ['exposeFunction', 'exposeBinding', 'addInitScript', 'setExtraHTTPHeaders', 'routeWebSocket'];
const CONTEXT_MARKS = [
  ...PAGE_MARKS,
  'grantPermissions',
  'setGeolocation',
  'setOffline',
  'setHTTPCredentials',
  'addCookies',
  'newPage',
];
const CLOCK_MARKS = ['install', 'fastForward', 'pauseAt', 'resume', 'runFor', 'setFixedTime', 'setSystemTime'];

function markOnCall(obj, names, tab) {
  for (const name of names) {
    const f = obj[name];
    if (typeof f !== 'function') continue;
    obj[name] = function (...args) {
      tab.marked = true;
      return f.apply(this, args);
    };
  }
}

// Loading a page in a context of its own costs a new renderer and loading every file of the page cold.
// A context is kept for the next test of the file instead, its page loaded anew there: a new document,
// with the routes, the emulated media and the window size of the test before reset. A page with a fake
// clock or another pixel ratio gets a context of its own, closed when the test ends.
class Tabs {
  constructor(browser) {
    this.browser = browser;
    this.idle = [];
  }

  async take({ clock = false, deviceScaleFactor = 1 }) {
    const kept = !clock && deviceScaleFactor === 1;
    if (kept) {
      const tab = this.idle.pop();
      if (tab) return tab;
    }
    const context = await this.browser.newContext({ deviceScaleFactor });
    // Waits end on what they wait for; the limit only catches a hang, and a loaded machine is slow.
    context.setDefaultTimeout(120000);
    const page = await context.newPage();
    const tab = { context, page, fake: null, kept, marked: false, closed: false, listeners: null };
    context.on('close', () => (tab.closed = true));
    // The binding outlives the documents of the page: it answers for the test holding the page now.
    await page.exposeFunction('__zelvFake', (method, args) =>
      tab.fake ? tab.fake.answer(method, args) : { failed: 'the page was given back' },
    );
    page.on('pageerror', (e) => tab.fake?.errors.push(String(e.stack || e)));
    page.on('console', (m) => {
      if (m.type() === 'error') tab.fake?.errors.push(m.text());
    });
    tab.listeners = listenerCounts(page);
    markOnCall(page, PAGE_MARKS, tab);
    markOnCall(context, CONTEXT_MARKS, tab);
    markOnCall(page.clock, CLOCK_MARKS, tab);
    return tab;
  }

  // `clean`: the test passed, so the page may serve the next one once reset.
  async give(tab, clean) {
    tab.fake = null;
    // A test holding several pages at once leaves more than the next one needs: two are kept.
    const keep =
      clean &&
      tab.kept &&
      !tab.marked &&
      !tab.closed &&
      this.idle.length < 2 &&
      sameCounts(listenerCounts(tab.page), tab.listeners);
    if (keep) {
      try {
        await tab.page.goto('about:blank');
        await Promise.all([
          tab.context.unrouteAll({ behavior: 'ignoreErrors' }),
          tab.page.unrouteAll({ behavior: 'ignoreErrors' }),
        ]);
        // The next document must not find a key held or the pointer resting over it: the pointer waits
        // outside the window.
        for (const key of ['Shift', 'Control', 'Alt', 'Meta']) await tab.page.keyboard.up(key);
        await tab.page.mouse.move(-1, -1);
        await tab.page.mouse.up();
        this.idle.push(tab);
        return;
      } catch {
        // Closed under the test's feet: made anew for the next one.
      }
    }
    await tab.context.close().catch(() => {});
  }

  async close() {
    await Promise.all(this.idle.splice(0).map((t) => t.context.close().catch(() => {})));
  }
}

function listenerCounts(page) {
  return Object.fromEntries(page.eventNames().map((n) => [n, page.listenerCount(n)]));
}

function sameCounts(a, b) {
  const names = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...names].every((n) => (a[n] || 0) === (b[n] || 0));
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
    tab,
    origin,
    {
      path: urlPath = '/',
      viewport = { width: 1280, height: 800 },
      colorScheme = 'dark',
      clock = false,
      reducedMotion = 'no-preference',
      blankPages = [],
      beforeLoad = null,
    } = {},
  ) {
    this.context = tab.context;
    this.page = tab.page;
    await this.page.setViewportSize(viewport);
    await this.page.emulateMedia({
      media: null,
      colorScheme,
      reducedMotion,
      forcedColors: 'none',
      contrast: 'no-preference',
    });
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
    if (clock) await this.page.clock.install({ time: typeof clock === 'number' ? clock : Date.UTC(2026, 0, 15, 12) });
    tab.fake = this;
    await this.page.goto(origin + urlPath);
  }

  // Ends the test's use of the page before the test ends (the harness does it at the end otherwise).
  close() {
    return this.release(true);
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
