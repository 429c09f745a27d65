// Every page and sheet in every look, both languages, both window sizes, a short and a long library
// (light or dark, with a check that the other scheme lays out the same), measured for cut text, content out of reach,
// overlapping controls, a sheet's actions out of view and the nav capsule off its tab (support/layout.mjs);
// screenshots of faulty screens land in the build folder. CTest runs one look per test side by side
// (ZELV_LAYOUT_LOOK), each in both languages and with both libraries in one browser; ZELV_LAYOUT_LANG and
// ZELV_LAYOUT_LIBRARY narrow a run by hand; without them this file walks them all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { walk, LANGS, LIBRARIES } from './support/layout.mjs';

const LOOKS = ['kestrow', 'glass', 'classic', 'dota', 'float'];
const pick = (name, all) => (process.env[name] ? process.env[name].split(',') : all);

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

for (const ui of pick('ZELV_LAYOUT_LOOK', LOOKS)) {
  for (const lang of pick('ZELV_LAYOUT_LANG', LANGS)) {
    for (const library of pick('ZELV_LAYOUT_LIBRARY', Object.keys(LIBRARIES))) {
      test(`${ui}, ${lang}, ${library} library: no cut text, nothing out of reach, no controls over one another`, async () => {
        assert.deepEqual(await walk(h, ui, { lang, library }), []);
      });
    }
  }
}
