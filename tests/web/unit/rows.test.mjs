// The statistics rows of a run: taken as the program writes them (lines cut anywhere), kept
// across the instances of a run that went back, and given back as the file a straight run
// writes.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {Rows} from '../../../web/rows.js';

const kHeader = '# colony statistics\n# seed 7\ntick,year,day,bugs,cubs,slaves,hunters,total_alive,rest\n';
const row = (t) => `${t},1,${t},${t * 10},${t + 1},${t + 2},${t % 3},${t * 10 + 2 * t + 3 + (t % 3)},x`;
const file = (from, to) => Array.from({length: to - from + 1}, (_, i) => row(from + i) + '\n').join('');
const text = async (rows) => await rows.blob().text();

test('rows cut anywhere are taken whole, the counts beside them', async () => {
  const rows = new Rows();
  rows.beginFile();
  const all = kHeader + file(1, 50);
  for (let at = 0; at < all.length; at += 7) rows.append(all.slice(at, at + 7));
  assert.equal(rows.count, 50);
  assert.equal(rows.columns.tick[49], 50);
  assert.equal(rows.columns.bugs[9], 100);
  assert.equal(rows.columns.hunters[4], 2);
  assert.equal(await text(rows), all);
});

test('a second instance\'s header is passed over, and rows that do not follow on replace', async () => {
  const rows = new Rows();
  rows.beginFile();
  rows.append(kHeader + file(1, 30));
  rows.beginFile();
  rows.append(kHeader.replace('seed 7', 'seed 7\n# resumed') + file(21, 40));
  assert.equal(rows.count, 40);
  assert.equal(await text(rows), kHeader + file(1, 40));
  rows.truncate(10);
  assert.equal(rows.lastTick(), 10);
  assert.equal(await text(rows), kHeader + file(1, 10));
});

test('the notes after the rows are the file\'s last word, kept only while last', async () => {
  const rows = new Rows();
  rows.beginFile();
  rows.append(kHeader + file(1, 5) + '# end ticks\n');
  assert.equal(await text(rows), kHeader + file(1, 5) + '# end ticks\n');
  rows.beginFile();
  rows.append(kHeader + file(6, 8) + '# end key\n');
  assert.equal(await text(rows), kHeader + file(1, 8) + '# end key\n');
  assert.equal(rows.count, 8);
});

test('every row is told to the listeners, in order', () => {
  const rows = new Rows();
  const seen = [];
  rows.onRow((i) => seen.push(rows.columns.tick[i]));
  rows.beginFile();
  rows.append(kHeader + file(1, 4));
  assert.deepEqual(seen, [1, 2, 3, 4]);
});
