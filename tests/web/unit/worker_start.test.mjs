// index.html starts the run's worker before the page's modules have come, and has it load the
// program the page opens with: its list of programs (filled in by the build) must be the page's,
// first the one the page opens with when the address names none, or the worker would load a
// script the page never runs, or ask for one there is none of.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';
import {kProgramNames} from '../../../web/programs.js';

test('the programs the worker may load as the page opens are the page\'s, in its order', () => {
  const cmake = fs.readFileSync(new URL('../../../web/CMakeLists.txt', import.meta.url), 'utf8');
  const listed = cmake.match(/set\(COLONY_WEB_PROGRAMS "([^"]*)"\)/);
  assert.ok(listed, 'web/CMakeLists.txt sets COLONY_WEB_PROGRAMS');
  assert.deepEqual(listed[1].split(' '), kProgramNames);
  const page = fs.readFileSync(new URL('../../../web/index.html', import.meta.url), 'utf8');
  assert.match(page, /'@COLONY_WEB_PROGRAMS@'\.split\(' '\)/);
});
