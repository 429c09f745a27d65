// The float look laid out on every page and sheet (see support/layout.mjs); screenshots in the build folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { layoutTests } from './support/layout.mjs';

layoutTests('float', { test, before, after, assert, harness });
