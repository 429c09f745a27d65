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
    if (e.isDirectory()) {
      if (e.name !== 'assets') out.push(...sources(p));
    } else if (e.name.endsWith('.js')) out.push(p);
  }
  return out;
}

const STR = String.raw`'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"`;
const unquote = (s) =>
  JSON.parse('"' + s.slice(1, -1).replace(/\\'/g, "'").replace(/"/g, '\\"').replace(/\\\\"/g, '\\"') + '"');

// Keys used by one script: t('…') and plural(n, '…', '…', '…') with literal texts.
export function keysOf(src) {
  const keys = new Set();
  for (const m of src.matchAll(new RegExp(String.raw`\bt\(\s*(${STR})`, 'g'))) keys.add(unquote(m[1]));
  for (const m of src.matchAll(
    new RegExp(String.raw`\bplural\([^,()]+(?:\([^()]*\))?[^,()]*,\s*(${STR})\s*,\s*(${STR})\s*,\s*(${STR})`, 'g'),
  )) {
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
    if (typeof value !== 'string') {
      bad.push(key);
      continue;
    }
    if (placeholders(key).join() !== placeholders(value).join()) bad.push(`placeholders: ${key}`);
    if (edges(key).join('|') !== edges(value).join('|')) bad.push(`edge spaces: ${key}`);
    if (key.split('|').length === 3 && value.split('|').length !== 2) bad.push(`counted: ${key}`);
  }
  assert.deepEqual(bad, []);
});

// The script's tokens that matter here: strings (quoted or template), names and punctuation, with
// comments and regular expressions left out.
export function tokensOf(src) {
  const out = [];
  let i = 0;
  const last = () => out.at(-1);
  while (i < src.length) {
    const c = src[i];
    if (/\s/.test(c)) {
      i++;
      continue;
    }
    if (src.startsWith('//', i)) {
      i = src.indexOf('\n', i);
      if (i < 0) break;
      continue;
    }
    if (src.startsWith('/*', i)) {
      const e = src.indexOf('*/', i + 2);
      i = e < 0 ? src.length : e + 2;
      continue;
    }
    if (c === "'" || c === '"' || c === '`') {
      let j = i + 1;
      while (j < src.length && src[j] !== c) j += src[j] === '\\' ? 2 : 1;
      out.push({ kind: 'str', text: src.slice(i + 1, j), at: i });
      i = j + 1;
      continue;
    }
    if (/[A-Za-z_$]/.test(c)) {
      const m = /^[A-Za-z_$][\w$]*/.exec(src.slice(i));
      out.push({ kind: 'name', text: m[0], at: i });
      i += m[0].length;
      continue;
    }
    // A slash where a value starts begins a regular expression.
    const prev = last();
    if (
      c === '/' &&
      (!prev ||
        (prev.kind === 'punct' && /[(,=:[!&|?{};]/.test(prev.text)) ||
        (prev.kind === 'name' && prev.text === 'return'))
    ) {
      let j = i + 1,
        inClass = false;
      while (j < src.length && (inClass || src[j] !== '/')) {
        if (src[j] === '\\') j++;
        else if (src[j] === '[') inClass = true;
        else if (src[j] === ']') inClass = false;
        j++;
      }
      i = j + 1;
      continue;
    }
    out.push({ kind: 'punct', text: c, at: i });
    i++;
  }
  return out;
}

// Russian literals that are not the text of `t(…)` or a form of `plural(n, …)`: they would stay
// Russian in the English interface.
export function untranslated(src) {
  const tokens = tokensOf(src);
  const found = [];
  for (let k = 0; k < tokens.length; k++) {
    const tok = tokens[k];
    if (tok.kind !== 'str' || !/[\u0400-\u04FF]/.test(tok.text)) continue;
    if (tokens[k - 1]?.text === '(' && tokens[k - 2]?.text === 't') continue;
    // Inside plural( … ) at its own level: walk back to the opening parenthesis.
    let depth = 0,
      j = k - 1;
    for (; j >= 0; j--) {
      const x = tokens[j].text;
      if (tokens[j].kind !== 'punct') continue;
      if (x === ')' || x === ']' || x === '}') depth++;
      else if (x === '(' || x === '[' || x === '{') {
        if (depth === 0) break;
        depth--;
      }
    }
    if (j > 0 && tokens[j].text === '(' && tokens[j - 1].text === 'plural' && tokens[k - 1]?.text === ',') continue;
    found.push({ text: tok.text, line: src.slice(0, tok.at).split('\n').length });
  }
  return found;
}

test('the literal scanner tells translated Russian from the rest', () => {
  const src = [
    "t('Готово'); plural(list.length, 'мод', 'мода', 'модов'); plural(f(n), 'файл', 'файла', 'файлов');",
    "// 'Комментарий' /* 'и ещё' */",
    "const re = /['\"]/g; h('b', null, 'Привет'); const s = `${n} модов`; x('Нет', t('Да'));",
  ].join('\n');
  assert.deepEqual(
    untranslated(src).map((f) => [f.line, f.text]),
    [
      [3, 'Привет'],
      [3, '${n} модов'],
      [3, 'Нет'],
    ],
  );
});

test('every Russian text of the page goes through t or plural', () => {
  const offenders = [];
  for (const file of sources()) {
    for (const f of untranslated(fs.readFileSync(file, 'utf8')))
      offenders.push(`${path.relative(repoDir, file)}:${f.line}: ${f.text}`);
  }
  assert.deepEqual(offenders, []);
});

test("no script writes markup but the kit's own constant form", () => {
  const offenders = [];
  for (const file of sources()) {
    const src = fs.readFileSync(file, 'utf8');
    const rel = path.relative(repoDir, file);
    for (const m of src.matchAll(
      /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write|DOMParser|createContextualFragment/g,
    )) {
      const line = src.slice(0, m.index).split('\n').length;
      if (!(rel === 'ui/kit/dom.js' && /el\.innerHTML = v\[MARKUP\]/.test(src.split('\n')[line - 1])))
        offenders.push(`${rel}:${line}`);
    }
  }
  assert.deepEqual(offenders, []);
});
