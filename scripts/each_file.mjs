#!/usr/bin/env node
// Compiles sources of the program one by one, outside the batches the build puts them in: a source
// that misses an #include fails here, where its batch would hide it behind the sources before it.
// Each source is only parsed (-fsyntax-only), with the flags of its batch in <build>/compile_commands.json.
// A header is checked through the source of the same name, or alone where it has none.
//
//   node scripts/each_file.mjs <build-dir> [--jobs N] (--all | <file>...)
//
// <file>: paths from the repository's root; those outside src/ or not C++ are passed over.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const src = path.join(root, 'src');

const args = process.argv.slice(2);
const build = path.resolve(args.shift() ?? '');
let jobs = os.availableParallelism();
let all = false;
const asked = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--jobs') jobs = Math.max(1, Number(args[++i]) || 1);
  else if (args[i] === '--all') all = true;
  else asked.push(args[i]);
}
const dbFile = path.join(build, 'compile_commands.json');
if (!fs.existsSync(dbFile)) {
  console.error(`each_file: ${dbFile} is missing (configure the build first)`);
  process.exit(2);
}

// Every program source a batch includes, with the batch's command.
const commandOf = new Map();
for (const entry of JSON.parse(fs.readFileSync(dbFile, 'utf8'))) {
  if (!/[\\/]unity[\\/][^\\/]+\.cpp$/.test(entry.file)) continue;
  const includeDirs = [...entry.command.matchAll(/(?:^|\s)-I(\S+)/g)].map((m) => path.resolve(entry.directory, m[1]));
  for (const m of fs.readFileSync(entry.file, 'utf8').matchAll(/^#include "([^"]+)"$/gm)) {
    const found = includeDirs.map((d) => path.join(d, m[1])).find((f) => fs.existsSync(f));
    if (found && found.startsWith(src + path.sep)) commandOf.set(found, entry);
  }
}

const isHeader = (f) => f.endsWith('.hpp');
// What checks a file: a header its source of the same name, where a batch compiles one.
const checkedAs = (f) => {
  const own = f.replace(/\.hpp$/, '.cpp');
  return isHeader(f) && commandOf.has(own) ? own : f;
};
const wanted = all
  ? fs.readdirSync(src, { recursive: true }).map((f) => path.join(src, f))
  : asked.map((f) => path.resolve(root, f));
const files = [
  ...new Set(
    wanted
      // A source outside every batch is compiled alone by the build itself.
      .filter((f) => f.startsWith(src + path.sep) && (commandOf.has(f) || (isHeader(f) && fs.existsSync(f))))
      .map(checkedAs),
  ),
];

// The batch command for a source; for a header, a batch of a source in the nearest folder around it
// that has one (its part's flags: the window shell's headers need the shell's).
function commandFor(file) {
  if (commandOf.has(file)) return commandOf.get(file);
  for (let dir = path.dirname(file); dir.startsWith(src); dir = path.dirname(dir))
    for (const [f, e] of commandOf) if (f.startsWith(dir + path.sep)) return e;
  return null;
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'each-file-'));
function check(file) {
  const entry = commandFor(file);
  // A header of a part this build does not compile (the window shell in a build without it).
  if (!entry) return Promise.resolve({ file, skipped: true });
  let input = file;
  if (isHeader(file)) {
    input = path.join(tmp, path.relative(src, file).replaceAll(path.sep, '_') + '.cpp');
    fs.writeFileSync(input, `#include "${path.relative(src, file)}"\n`);
  }
  const cmd = entry.command
    .replace(/\s-(?:o|MT|MF)\s+\S+/g, '')
    .replace(/\s-MD(?=\s)/, '')
    .replace(/\s-c\s+\S+/, ` -fsyntax-only ${JSON.stringify(input)}`);
  return new Promise((resolve) => {
    const child = spawn('sh', ['-c', cmd], { cwd: entry.directory, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    child.on('close', (code) => resolve({ file, ok: code === 0, out }));
  });
}

const queue = files.slice();
const failed = [];
let skipped = 0;
await Promise.all(
  Array.from({ length: Math.min(jobs, queue.length) }, async () => {
    for (let f; (f = queue.shift());) {
      const r = await check(f);
      if (r.skipped) skipped++;
      else if (!r.ok) {
        failed.push(r.file);
        process.stderr.write(`${path.relative(root, r.file)} does not compile on its own:\n${r.out}\n`);
      }
    }
  }),
);
fs.rmSync(tmp, { recursive: true, force: true });
const checked = files.length - skipped;
console.log(`each_file: ${checked} file(s) compiled on their own, ${failed.length} failed`);
process.exit(failed.length ? 1 : 0);
