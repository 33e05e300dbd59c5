// The log axis of the live chart and the ensemble figure: where a count goes, the decades marked.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {axisNumber, decades, logHeight} from '../../../web/chart_draw.js';

test('a log axis: 0 and 1 on the bottom edge, the top at the top, a decade a step', () => {
  const cases = [[0, 1000, 0], [1, 1000, 0], [10, 1000, 1 / 3], [100, 1000, 2 / 3], [1000, 1000, 1],
                 [5, 1, 0], [5, 0, 0]];
  for (const [v, top, h] of cases) assert.ok(Math.abs(logHeight(v, top) - h) < 1e-12, `${v} of ${top}`);
});

test('the decades marked lie below the top', () => {
  assert.deepEqual(decades(9), []);
  assert.deepEqual(decades(10), []);
  assert.deepEqual(decades(12225), [10, 100, 1000, 10000]);
  assert.deepEqual(decades(100000), [10, 100, 1000, 10000]);
  assert.deepEqual([10, 100, 1000, 10000, 12225].map(axisNumber), ['10', '100', '1k', '10k', '12,225']);
});
