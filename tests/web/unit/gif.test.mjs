// The page's GIF writer against its reader: the frames come back as written, whatever
// changed between them (nothing, one pixel, all of it) and however long the codes grow.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {decodeGif, GifWriter} from '../../../web/gif.js';

const palette = Array.from({length: 16}, (_, i) => (i * 0x111111) ^ 0x00A050);

test('frames come back pixel for pixel, each a whole picture', () => {
  const w = 64, h = 48;
  let state = 12345;
  const random = () => (state = (state * 1103515245 + 12345) >>> 0) >>> 16;
  const frames = [];
  const noise = new Uint8Array(w * h).map(() => random() & 15);  // codes up to 12 bits, clears
  frames.push(noise);
  frames.push(noise.slice());  // unchanged
  const one = noise.slice();
  one[w * 20 + 33] ^= 5;
  frames.push(one);  // one pixel
  frames.push(new Uint8Array(w * h).fill(3));  // all of it, one colour: long runs
  const stripes = new Uint8Array(w * h).map((_, i) => (i % w) % 16);
  frames.push(stripes);
  const gif = new GifWriter(w, h, palette);
  for (const f of frames) gif.frame(f);
  const got = decodeGif(gif.finish());
  assert.equal(got.width, w);
  assert.equal(got.height, h);
  assert.equal(got.frames.length, frames.length);
  got.frames.forEach((f, i) => {
    const want = Uint32Array.from(frames[i], (c) => palette[c]);
    assert.deepEqual(f.rgb, want, `frame ${i}`);
  });
  // 30 frames a second: 3 or 4 hundredths each, 10 for every 3.
  assert.deepEqual(got.frames.slice(0, 3).map((f) => f.delay).reduce((a, b) => a + b), 10);
});

test('a big screen of noise goes through code-table resets', () => {
  const w = 640, h = 480;
  let state = 7;
  const pixels = new Uint8Array(w * h).map(() => ((state = (state * 69069 + 1) >>> 0) >>> 24) & 15);
  const gif = new GifWriter(w, h, palette);
  gif.frame(pixels);
  const got = decodeGif(gif.finish());
  assert.deepEqual(got.frames[0].rgb, Uint32Array.from(pixels, (c) => palette[c]));
});
