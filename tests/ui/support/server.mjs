// The fake back end's HTTP side: serves the page folder under the program's content security policy,
// with the test shim in place of the bridge (the only script that touches the window shell).
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const uiDir = process.env.ZELV_UI_DIR || path.resolve(here, '../../../ui');
const fixturesDir = path.resolve(here, '../fixtures');

// Remote hosts the program's policy admits for pictures and videos that the page tests serve locally.
const MEDIA_HOSTS = 'https://velquin-community.github.io https://cdn.cloudflare.steamstatic.com';

// The program's policy, with the page's own origin standing for 'self' and the files scheme as `zelv:`.
export const CSP = [
  "base-uri 'none'",
  "connect-src 'self' zelv:",
  "default-src 'self'",
  "font-src 'self'",
  "form-action 'none'",
  "frame-ancestors 'none'",
  "frame-src 'none'",
  "img-src 'self' data: blob: zelv: " + MEDIA_HOSTS,
  "media-src 'self' blob: zelv: " + MEDIA_HOSTS,
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
].join('; ');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webm': 'video/webm',
  '.txt': 'text/plain',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
};

// Maps a request path to a file inside `root`, or null when it would leave it.
function inside(root, rel) {
  const file = path.resolve(root, '.' + path.posix.normalize('/' + rel));
  return file === root || file.startsWith(root + path.sep) ? file : null;
}

// The files do not change while the tests run: each is read once, and the page's own files may be kept
// by the browser, so a page loaded anew in a kept context (support/fake.mjs) loads them from its cache.
const bodies = new Map();
function readOnce(file) {
  if (!bodies.has(file)) bodies.set(file, fs.readFile(file));
  return bodies.get(file);
}

export async function startServer() {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    let file;
    if (url.pathname === '/bridge.js') file = path.join(here, 'shim.js');
    // A dropped path read back: the file of that name among the fixtures' drop folder.
    else if (url.pathname === '/__test/drop')
      file = inside(path.join(fixturesDir, 'drop'), path.basename(url.searchParams.get('path') || ''));
    else if (url.pathname.startsWith('/__test/')) file = inside(fixturesDir, url.pathname.slice('/__test'.length));
    else file = inside(uiDir, url.pathname === '/' ? '/index.html' : decodeURIComponent(url.pathname));
    try {
      if (!file) throw new Error('outside');
      const fixture = url.pathname.startsWith('/__test/');
      const body = await (fixture ? fs.readFile(file) : readOnce(file));
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Security-Policy': CSP,
        'Cache-Control': fixture ? 'no-store' : 'max-age=3600',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}
