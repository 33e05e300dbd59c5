// The page's constants: its own copies, and a manifest's in their place, field by field.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {fromManifest, kConstantsFrom, kKinds, kSpeeds, kStatsColumns} from '../../../web/constants.js';

test('without a manifest the page keeps its own copies', () => {
  assert.equal(kConstantsFrom, 'own copies');
  assert.equal(fromManifest(null).kSpeeds, kSpeeds);
  assert.deepEqual(kKinds.map((k) => k.colour), ['#00AA00', '#00AAAA', '#FF5555', '#FFFFFF']);
  assert.deepEqual(kStatsColumns.slice(0, 4), ['tick', 'year', 'day', 'bugs']);
});

test('a manifest\'s values, in the manifest\'s layout, take the copies\' places', () => {
  const palette = Array.from({length: 16}, (_, i) => '#' + (i * 0x111111).toString(16).padStart(6, '0'));
  const m = {
    format: 1,
    palette,
    speed_caps: [2, 10],
    exit_codes: [{code: 0, meaning: 'fine'}, {code: 9, meaning: 'nine'}],
    parameters: [{name: 'A', min: -32768, max: 32767, shipped: 1}, {name: 'B', min: 0, max: 5, shipped: 2}],
    parameter_lines: [2],
    columns: {stats: [{name: 'tick', type: 'int64'}, {name: 'bugs', type: 'int64'}], summary: []},
    checkpoint: {magic: 'XYZ', format: 1},
  };
  const k = fromManifest(m);
  assert.equal(k.kPalette[1], 0x111111);
  assert.deepEqual(k.kSpeeds, [2, 10, 0]);
  assert.deepEqual(k.kExitMeanings, {0: 'fine', 9: 'nine'});
  assert.deepEqual(k.kParameterNames, ['A', 'B']);
  assert.deepEqual(k.kParameterLines, [2]);
  assert.deepEqual(k.kStatsColumns, ['tick', 'bugs']);
  assert.equal(k.kCheckpointMagic, 'XYZ');
  // A manifest without a field leaves that one to the copies.
  assert.deepEqual(fromManifest({format: 1}).kStatsColumns, kStatsColumns);
});
