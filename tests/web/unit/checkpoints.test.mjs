// The checkpoints kept for going back: which are kept, the budget, the point found for a tick,
// and the program read from a file's header.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {Checkpoints, kLeastSpacing, programOf, spacingFor} from '../../../web/checkpoints.js';

const bytes = (n) => new Uint8Array(n);

test('the spacing: 100 up to 10,000 steps, a hundredth of a longer run in hundreds, 250 unbounded', () => {
  const cases = [[0, 250], [null, 250], [1, 100], [10000, 100], [10001, 200], [25000, 300],
                 [1000000, 10000]];
  for (const [limit, every] of cases) assert.equal(spacingFor(limit), every, String(limit));
  assert.equal(kLeastSpacing, 100);
});

test('kept at the spacing, after the origin; at() finds the latest at or before a tick', () => {
  const c = new Checkpoints();
  c.start(0, null, 100);
  for (const t of [0, 50, 100, 200, 250, 300]) c.add(t, bytes(10));
  assert.deepEqual(c.ticks(), [0, 100, 200, 300]);
  assert.deepEqual(c.at(299).tick, 200);
  assert.deepEqual(c.at(300).tick, 300);
  assert.deepEqual(c.at(99), {tick: 0, bytes: null});
  c.dropAfter(100);
  assert.deepEqual(c.ticks(), [0, 100]);
  assert.equal(c.bytes, 10);
});

test('over the budget every other one goes and the spacing doubles, until it fits', () => {
  const c = new Checkpoints(35);
  c.start(0, null, 100);
  for (let t = 100; t <= 400; t += 100) c.add(t, bytes(10));
  assert.deepEqual(c.ticks(), [0, 200, 400]);
  assert.equal(c.spacing, 200);
  assert.equal(c.bytes, 20);
  c.add(500, bytes(10));  // no longer at the spacing
  c.add(600, bytes(10));
  assert.deepEqual(c.ticks(), [0, 200, 400, 600]);
  c.add(800, bytes(10));
  assert.deepEqual(c.ticks(), [0, 400, 800]);
  assert.equal(c.bytes, 20);
});

test('a run from a file: its bytes count, its tick is learnt, nothing at or before it is kept', () => {
  const c = new Checkpoints();
  const file = bytes(7);
  c.start(null, file, 100);
  assert.equal(c.bytes, 7);
  c.setOriginTick(600);
  c.add(600, bytes(3));
  c.add(700, bytes(3));
  assert.deepEqual(c.ticks(), [600, 700]);
  assert.equal(c.at(650).bytes, file);
});

test('the program of a checkpoint file from its header; anything else is none', () => {
  const header = (name, length = name.length) => {
    const out = new Uint8Array(16 + name.length);
    out.set(new TextEncoder().encode('COLONYCK'), 0);
    new DataView(out.buffer).setUint32(12, length, true);
    out.set(new TextEncoder().encode(name), 16);
    return out;
  };
  assert.equal(programOf(header('colonyfix')), 'colonyfix');
  assert.equal(programOf(header('forage')), 'forage');
  assert.equal(programOf(header('colony', 200)), null);  // longer than the file
  assert.equal(programOf(header('x'.repeat(65))), null);  // longer than a program's name
  const wrong = header('colony');
  wrong[0] = 'X'.charCodeAt(0);
  assert.equal(programOf(wrong), null);
  assert.equal(programOf(bytes(3)), null);
});
