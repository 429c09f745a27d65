// The page's texts against the English dictionary, and the rule that data never becomes markup.
// Reads the page's sources: every literal passed to `t` or `plural` (and the document's marked texts)
// must be a key with an English value that keeps the key's placeholders and edge spaces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { repoDir, englishDict } from './support/fake.mjs';

const uiDir = path.join(repoDir, 'ui');

function sources(dir = uiDir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) { if (e.name !== 'assets') out.push(...sources(p)); } else if (e.name.endsWith('.js')) out.push(p);
  }
  return out;
}

const STR = String.raw`'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"`;
const unquote = (s) => JSON.parse('"' + s.slice(1, -1).replace(/\\'/g, "'").replace(/"/g, '\\"').replace(/\\\\"/g, '\\"') + '"');

// Keys used by one script: t('…') and plural(n, '…', '…', '…') with literal texts.
export function keysOf(src) {
  const keys = new Set();
  for (const m of src.matchAll(new RegExp(String.raw`\bt\(\s*(${STR})`, 'g'))) keys.add(unquote(m[1]));
  for (const m of src.matchAll(new RegExp(String.raw`\bplural\([^,()]+(?:\([^()]*\))?[^,()]*,\s*(${STR})\s*,\s*(${STR})\s*,\s*(${STR})`, 'g'))) {
    keys.add([m[1], m[2], m[3]].map(unquote).join('|'));
  }
  return keys;
}

function documentKeys() {
  const html = fs.readFileSync(path.join(uiDir, 'index.html'), 'utf8');
  const keys = new Set();
  for (const m of html.matchAll(/<[^>]*\bdata-i18n\b[^>]*>([^<]*)</g)) keys.add(m[1].trim());
  for (const m of html.matchAll(/aria-label="([^"]*)"/g)) keys.add(m[1]);
  return keys;
}

const placeholders = (s) => [...String(s).matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
const edges = (s) => [String(s).match(/^\s*/)[0], String(s).match(/\s*$/)[0]];

test('the key scanner reads calls as the page writes them', () => {
  const src = `t('Удалить «{0}»?', name); t("a \\"b\\""); plural(n, 'мод', 'мода', 'модов'); plural(list.length, "файл", 'файла', 'файлов'); const tx = 'x';`;
  assert.deepEqual([...keysOf(src)].sort(), ['a "b"', 'Удалить «{0}»?', 'мод|мода|модов', 'файл|файла|файлов'].sort());
});

test('every text of the page has its English', () => {
  const dict = englishDict();
  const missing = [];
  for (const file of sources()) {
    for (const key of keysOf(fs.readFileSync(file, 'utf8'))) {
      if (!Object.hasOwn(dict, key)) missing.push(`${path.relative(repoDir, file)}: ${key}`);
    }
  }
  for (const key of documentKeys()) if (!Object.hasOwn(dict, key)) missing.push(`ui/index.html: ${key}`);
  assert.deepEqual(missing, []);
});

test('English values keep placeholders and edge spaces; counted entries have two forms', () => {
  const dict = englishDict();
  const bad = [];
  for (const [key, value] of Object.entries(dict)) {
    if (typeof value !== 'string') { bad.push(key); continue; }
    if (placeholders(key).join() !== placeholders(value).join()) bad.push(`placeholders: ${key}`);
    if (edges(key).join('|') !== edges(value).join('|')) bad.push(`edge spaces: ${key}`);
    if (key.split('|').length === 3 && value.split('|').length !== 2) bad.push(`counted: ${key}`);
  }
  assert.deepEqual(bad, []);
});

test('no script writes markup but the kit\'s own constant form', () => {
  const offenders = [];
  for (const file of sources()) {
    const src = fs.readFileSync(file, 'utf8');
    const rel = path.relative(repoDir, file);
    for (const m of src.matchAll(/\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write|DOMParser|createContextualFragment/g)) {
      const line = src.slice(0, m.index).split('\n').length;
      if (!(rel === 'ui/ui.js' && /el\.innerHTML = v\[MARKUP\]/.test(src.split('\n')[line - 1]))) offenders.push(`${rel}:${line}`);
    }
  }
  assert.deepEqual(offenders, []);
});
