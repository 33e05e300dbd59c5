// Picking the individual nearest a click: which pixels count, in what order, how far a mouse
// and a finger reach.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {kMouseRadius, pickRadius, pixelsNear} from '../../../web/pick.js';

const screen = (width, height, dots) => {
  const pixels = new Uint8Array(width * height);
  for (const [x, y, c] of dots) pixels[y * width + x] = c;
  return pixels;
};

test('the nearest pixel of a kind\'s colour within the radius comes first; others are passed over', () => {
  const pixels = screen(20, 20, [[10, 10, 7], [12, 10, 2], [10, 13, 15], [14, 14, 12], [0, 0, 2]]);
  const near = pixelsNear(pixels, 20, 20, 10, 10, 4, new Set([2, 3, 12, 15]));
  assert.deepEqual(near, [{x: 12, y: 10}, {x: 10, y: 13}]);  // (14, 14) is 5.7 away; 7 no kind
  assert.deepEqual(pixelsNear(pixels, 20, 20, 10, 10, 1, new Set([2])), []);
});

test('at the edges of the screen nothing outside it is read', () => {
  const pixels = screen(8, 6, [[0, 0, 2], [7, 5, 2]]);
  assert.deepEqual(pixelsNear(pixels, 8, 6, 1, 1, 4, new Set([2])), [{x: 0, y: 0}]);
  assert.deepEqual(pixelsNear(pixels, 8, 6, 6, 4, 4, new Set([2])), [{x: 7, y: 5}]);
});

test('equally near pixels come in reading order', () => {
  const pixels = screen(9, 9, [[5, 4, 2], [3, 4, 2], [4, 3, 2], [4, 5, 2]]);
  assert.deepEqual(pixelsNear(pixels, 9, 9, 4, 4, 1, new Set([2])),
                   [{x: 4, y: 3}, {x: 3, y: 4}, {x: 5, y: 4}, {x: 4, y: 5}]);
});

test('a mouse reaches 4 screen pixels, a finger half its width at the size shown', () => {
  assert.equal(pickRadius('mouse', 640, 1280), kMouseRadius);
  assert.equal(pickRadius('pen', 640, 320), kMouseRadius);
  assert.equal(pickRadius('touch', 640, 374), 30);   // a phone: 17 CSS px are 29.1 screen px
  assert.equal(pickRadius('touch', 640, 4000), kMouseRadius);  // a big screen: never below 4
  assert.equal(pickRadius('touch', 640, 0), kMouseRadius);
});
