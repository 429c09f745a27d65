#!/usr/bin/env node
// Fails when the page's modules (ui/) import each other in a cycle: a module that two others share
// lives in a module of its own. Static and dynamic imports with a literal path both count, and so do
// re-exports (`export ... from`), through which the kit's index (ui.js) reaches its modules.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = path.join(path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..'), 'ui');
const importRe =
  /(?:\bimport\s*(?:[\w*{}\s,$]+from\s*)?|\bexport\s*[\w*{}\s,$]+from\s*|\bimport\s*\(\s*)['"]([^'"]+\.js)['"]/g;

function modules(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'assets' ? [] : modules(p);
    return e.name.endsWith('.js') ? [p] : [];
  });
}

const graph = new Map();
for (const file of modules(ui)) {
  const text = fs.readFileSync(file, 'utf8');
  const targets = new Set();
  for (const m of text.matchAll(importRe)) {
    const spec = m[1];
    // The page is served from the root: '/x.js' is ui/x.js.
    const target = spec.startsWith('/') ? path.join(ui, spec) : path.resolve(path.dirname(file), spec);
    targets.add(target);
  }
  graph.set(file, targets);
}

const cycles = [];
const state = new Map(); // file -> 'open' | 'done'
const stack = [];
function visit(file) {
  state.set(file, 'open');
  stack.push(file);
  for (const next of graph.get(file) ?? []) {
    if (!graph.has(next)) continue;
    if (state.get(next) === 'open') cycles.push([...stack.slice(stack.indexOf(next)), next]);
    else if (!state.has(next)) visit(next);
  }
  stack.pop();
  state.set(file, 'done');
}
for (const file of graph.keys()) if (!state.has(file)) visit(file);

for (const c of cycles) console.error('import cycle: ' + c.map((f) => path.relative(ui, f)).join(' -> '));
process.exit(cycles.length ? 1 : 0);
