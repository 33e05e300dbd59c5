// Side by side: the lock-step's batches, the panes' link keys and values, the speed caps the
// panes' + and - move through, the overlay chart's buckets and lines, and a run of panes in the
// page's state.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {kKinds} from '../../../web/constants.js';
import {Buckets} from '../../../web/chart_buckets.js';
import {drawPanesChart, kDashes, rowsUpTo} from '../../../web/panes_chart.js';
import {faster, kBatchMs, kMostBatch, kMostBatchMs, LockStep, paneKey, panePopulationWrong, paneQuery, panesValue,
        paneSummary, paneValues, slower} from '../../../web/panes_rules.js';
import {Rows} from '../../../web/rows.js';
import {initialState, transition, view} from '../../../web/state.js';
import {SvgContext} from '../../../web/svg_context.js';

const kNames = ['BugLifeSpan', 'CubLifeSpan', 'HunterLifeSpan'];

describe('lock-step', () => {
  test('no batch until every pane waits at the target; then all are asked the same', () => {
    const lock = new LockStep(3, 1000);
    assert.equal(lock.next(0), null);
    assert.equal(lock.reached(0, 0, 0), false);
    assert.equal(lock.reached(2, 0, 0), false);
    assert.equal(lock.next(0), null);
    assert.equal(lock.reached(1, 0, 0), true);
    assert.equal(lock.shown, 0);
    const n = lock.next(0);
    assert.ok(n >= 1);
    assert.equal(lock.target, n);
    // A batch on: nothing more is asked, and a pane at an old tick completes nothing.
    assert.equal(lock.next(1), null);
    assert.equal(lock.reached(0, 0, 1), false);
    assert.equal(lock.reached(0, n, 5), false);
    assert.equal(lock.reached(1, n, 5), false);
    assert.equal(lock.shown, 0);
    assert.equal(lock.reached(2, n, 5), true);
    assert.equal(lock.shown, n);
  });

  test('flat out, a batch grows to about kBatchMs at the slowest pane\'s rate, at most 4x a time', () => {
    const lock = new LockStep(2);
    const run = (now, took) => {
      const n = lock.next(now);
      lock.reached(0, lock.target, now + took / 2);
      lock.reached(1, lock.target, now + took);
      return n;
    };
    lock.reached(0, 0, 0);
    lock.reached(1, 0, 0);
    // 8 ticks in 1 ms: 8 a ms, but the next batch is only 4x the last, and so on.
    assert.equal(run(0, 1), 8);
    assert.equal(run(10, 1), 32);
    assert.equal(run(20, 4), 128);
    // 512 in 64 ms: 8 a ms, so 8 * kBatchMs next; that in a second: 0.24 a ms.
    assert.equal(run(30, 64), 512);
    assert.equal(run(100, 1000), 8 * kBatchMs);
    assert.equal(lock.next(2000), Math.round(8 * kBatchMs / 1000 * kBatchMs));
    const fast = new LockStep(1);
    fast.batch = kMostBatch;
    fast.reached(0, 0, 0);
    assert.equal(fast.next(0), kMostBatch);
    fast.reached(0, kMostBatch, 0.001);
    assert.equal(fast.next(1), kMostBatch);
  });

  test('where the turn between batches is long, a batch takes four turns (at most kMostBatchMs)', () => {
    // Each batch takes `turn` ms beside half a ms a tick.
    for (const [turn, period] of [[0.2, kBatchMs], [20, 80], [100, kMostBatchMs]]) {
      const lock = new LockStep(2);
      let now = 0;
      lock.reached(0, 0, now);
      lock.reached(1, 0, now);
      for (let i = 0; i < 40; i++) {
        const n = lock.next(now);
        now += turn + 0.5 * n;
        lock.reached(0, lock.target, now);
        lock.reached(1, lock.target, now);
      }
      const took = turn + 0.5 * lock.batch;
      assert.ok(Math.abs(lock.turn - turn) < 0.01 * turn + 0.01, `turn ${turn}: learnt ${lock.turn}`);
      assert.ok(Math.abs(took - period) <= 2, `turn ${turn}: a batch of ${lock.batch} takes ${took} ms`);
    }
  });

  test('a step asked between batches leaves the batch flat out as it was', () => {
    const lock = new LockStep(1);
    lock.reached(0, 0, 0);
    lock.batch = 100;
    lock.step();
    lock.step();
    assert.equal(lock.next(0), 1);
    lock.reached(0, 1, 50);
    lock.pause(false);
    assert.equal(lock.next(50), 100);
  });

  test('the limit: the last batch stops at it, then nothing is asked', () => {
    const lock = new LockStep(2, 10);
    lock.batch = 8;
    for (const expected of [8, 2, 0]) {
      lock.reached(0, lock.target, 0);
      lock.reached(1, lock.target, 0);
      assert.equal(lock.next(0), expected);
    }
    assert.equal(lock.target, 10);
    assert.equal(lock.left(), 0);
  });

  test('paused nothing is asked; a step asks one tick, step while running pauses', () => {
    const lock = new LockStep(1);
    lock.reached(0, 0, 0);
    lock.step();  // running: pauses
    assert.equal(lock.paused, true);
    assert.equal(lock.next(0), 0);
    lock.step();
    lock.step();
    assert.equal(lock.next(0), 1);
    lock.reached(0, 1, 1);
    assert.equal(lock.next(1), 1);
    lock.reached(0, 2, 2);
    assert.equal(lock.next(2), 0);
    lock.pause(false);
    assert.ok(lock.next(3) > 0);
  });

  test('capped, the ticks due by the clock, at most a tenth of a second of them at once', () => {
    const lock = new LockStep(1);
    lock.setSpeed(20);
    lock.reached(0, 0, 0);
    assert.equal(lock.next(0), 0);  // the clock starts
    assert.equal(lock.next(40), 0);  // 0.8 of a tick due
    assert.equal(lock.next(60), 1);
    lock.reached(0, 1, 61);
    // Held up for 10 s: 200 ticks due, 2 (a tenth of a second at 20 a second) asked.
    assert.equal(lock.next(10060), 2);
  });
});

describe('the panes\' link and values', () => {
  test('panes: 1 to 4', () => {
    const cases = [['1', 1], ['4', 4], [' 2 ', 2], ['0', null], ['5', null], ['2.0', null], ['', null],
                   [undefined, null], ['two', null]];
    for (const [text, expected] of cases) assert.equal(panesValue(text), expected, String(text));
  });

  test('a pane key is B, C or D, a dot and a parameter', () => {
    const cases = [['B.HunterLifeSpan', {pane: 1, name: 'HunterLifeSpan'}], ['D.BugLifeSpan', {pane: 3, name: 'BugLifeSpan'}],
                   ['A.HunterLifeSpan', null], ['E.HunterLifeSpan', null], ['B.Nothing', null],
                   ['b.HunterLifeSpan', null], ['HunterLifeSpan', null], ['B.', null]];
    for (const [key, expected] of cases) assert.deepEqual(paneKey(key, kNames), expected, key);
  });

  test('the link holds the count and only what each pane changes; one pane adds nothing', () => {
    const changes = [new Map(), new Map([['HunterLifeSpan', '300']]), new Map([['BugLifeSpan', '700'], ['CubLifeSpan', '9']])];
    assert.deepEqual(paneQuery(1, changes), []);
    assert.deepEqual(paneQuery(2, changes), [['panes', '2'], ['B.HunterLifeSpan', '300']]);
    assert.deepEqual(paneQuery(3, changes),
                     [['panes', '3'], ['B.HunterLifeSpan', '300'], ['C.BugLifeSpan', '700'], ['C.CubLifeSpan', '9']]);
  });

  test('each pane\'s values are A\'s but where it has its own; an empty cell is A\'s', () => {
    const first = ['500', '500', '600'];
    const changes = [new Map(), new Map([['HunterLifeSpan', '300'], ['BugLifeSpan', ' ']]), new Map()];
    const values = paneValues(3, first, changes, kNames);
    assert.deepEqual(values, [first, ['500', '500', '300'], first]);
    values[0][0] = 'changed';
    assert.equal(first[0], '500', 'A\'s values are copied, not shared');
    assert.equal(paneSummary(['500', '500', '300'], first, kNames), 'HunterLifeSpan 300');
    assert.equal(paneSummary(['1', '500', '300'], first, kNames), 'BugLifeSpan 1, HunterLifeSpan 300');
    assert.equal(paneSummary(first, first, kNames), 'as A');
  });

  test('forage\'s panes: each its population, in the link as B.population', () => {
    const names = ['population'];
    assert.deepEqual(paneKey('C.population', names), {pane: 2, name: 'population'});
    assert.equal(paneKey('B.HunterLifeSpan', names), null, 'the colony\'s keys are no forage pane\'s');
    assert.equal(paneKey('B.population', kNames), null, 'nor forage\'s a colony pane\'s');
    const changes = [new Map(), new Map([['population', '40']]), new Map()];
    assert.deepEqual(paneQuery(3, changes), [['panes', '3'], ['B.population', '40']]);
    assert.deepEqual(paneValues(3, ['300'], changes, names), [['300'], ['40'], ['300']]);
    assert.equal(paneSummary(['40'], ['300'], names), 'population 40');
  });

  test('a pane\'s forage population is a whole number the program steps: 0 to 3,098', () => {
    const cases = [['0', true], ['300', true], [' 40 ', true], ['3098', true], ['03098', true], ['3099', false],
                   ['32767', false], ['', false], ['-1', false], ['4x', false], ['1e3', false], ['30 40', false],
                   [undefined, false]];
    for (const [text, ok] of cases) {
      const wrong = panePopulationWrong(text);
      assert.equal(wrong === null, ok, `${text}: ${wrong}`);
      if (!ok) assert.match(wrong, /from 0 to 3,098/);
    }
  });

  test('+ and - through the caps as the programs\' keys move', () => {
    const speeds = [1, 5, 20, 60, 250, 1000, 0];
    const cases = [[0, 0, 1000], [1000, 0, 250], [1, 5, 1], [20, 60, 5], [7, 20, 5]];
    for (const [speed, up, down] of cases) {
      assert.equal(faster(speed, speeds), up, `faster from ${speed}`);
      assert.equal(slower(speed, speeds), down, `slower from ${speed}`);
    }
  });
});

// Rows of a run from tick `first` on, with counts from `count(tick, kind)`.
function rowsOf(first, last, count) {
  const rows = new Rows();
  rows.beginFile();
  let text = 'tick,year,day,bugs,cubs,slaves,hunters,total_alive\n';
  for (let t = first; t <= last; t++) {
    const c = [0, 1, 2, 3].map((k) => count(t, k));
    text += `${t},0,0,${c.join(',')},${c.reduce((a, b) => a + b)}\n`;
  }
  rows.append(text);
  return rows;
}

describe('the overlay chart', () => {
  test('a pane\'s buckets: the rows up to the tick shown, lowest, highest and last, at most 256', () => {
    const rows = rowsOf(0, 999, (t, k) => (k === 0 ? t : k === 3 ? 1000 - t : 5));
    assert.equal(rowsUpTo(rows, 99), 100);
    assert.equal(rowsUpTo(rows, 5000), 1000);
    assert.equal(rowsUpTo(rows, null), 0);
    const b = new Buckets();
    b.update(rows, rowsUpTo(rows, 99));
    assert.equal(b.n, 100);
    assert.equal(b.b.bugslast[99], 99);
    b.update(rows, 1000);
    assert.ok(b.n <= 256 && b.n * b.size >= 1000, `${b.n} buckets of ${b.size}`);
    assert.equal(b.b.bugsmin[0], 0);
    assert.equal(b.b.bugsmax[0], b.size - 1);
    assert.equal(b.b.bugslast[b.n - 1], 999);
    assert.equal(b.peak, 1000);
    assert.equal(b.peakHunters, 1000);
    assert.equal(b.peakPrey, 999 + 10);
    // Fewer rows than taken (a new run): taken again from the start.
    b.update(rowsOf(0, 9, () => 1), 10);
    assert.equal(b.n, 10);
    assert.equal(b.peak, 1);
  });

  test('each pane\'s four kinds are drawn in the pane\'s own dashes', () => {
    const strokes = [];
    let dash = [], colour = null;
    const g = new Proxy({}, {
      get: (target, name) => {
        if (name === 'setLineDash') return (d) => { dash = d; };
        if (name === 'stroke') return () => strokes.push({dash: dash.join(','), colour});
        if (name in target) return target[name];
        return () => {};
      },
      set: (target, name, value) => {
        if (name === 'strokeStyle') colour = value;
        target[name] = value;
        return true;
      },
    });
    const buckets = [0, 1, 2].map((p) => {
      const b = new Buckets();
      b.update(rowsOf(0, 50, (t, k) => 10 * (p + 1) + k + t), 51);
      return b;
    });
    // As SVG, the same lines: A's solid, B's and C's dashed each their own way.
    const svg = new SvgContext(600, 300);
    drawPanesChart(svg, {w: 600, h: 300, ratio: 1, scale: 'linear', view: 'time', buckets, firstTick: 0, lastTick: 50});
    const text = svg.toString('panes');
    const dashed = [...text.matchAll(/<path [^>]*stroke-dasharray="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual([...new Set(dashed)], [kDashes[1].join(' '), kDashes[2].join(' ')]);
    assert.equal(dashed.length, 2 * 5);
    for (const view of ['time', 'phase']) {
      strokes.length = 0;
      drawPanesChart(g, {w: 600, h: 300, ratio: 1, scale: 'log', view, buckets, firstTick: 0, lastTick: 50});
      const kinds = new Set(kKinds.map((k) => k.colour));
      for (let p = 0; p < 3; p++) {
        const own = strokes.filter((s) => s.dash === kDashes[p].join(','));
        // The key's line for each pane; then the time view's four kinds in their colours, or the
        // phase view's line from blue to red.
        assert.equal(own.filter((s) => s.colour === '#ccc').length, 1, `${view}: pane ${p}'s key`);
        const lines = own.filter((s) => (view === 'time' ? kinds.has(s.colour) : s.colour.startsWith('hsl(')));
        if (view === 'time') assert.equal(new Set(lines.map((s) => s.colour)).size, 4, `pane ${p}`);
        assert.equal(lines.length, view === 'time' ? 4 : Math.ceil(50 / 8), `${view}: pane ${p}`);
      }
    }
  });
});

describe('a run of panes in the page\'s state', () => {
  const go = (state, ...events) => events.reduce((s, e) => transition(s, e), state);
  const status = (step, paused = false) => ({type: 'status', status: {step, stepName: 'tick', speed: 0, paused}});
  const run = (panes) => go(initialState(), {type: 'loaded'}, {type: 'started', program: 'colony', seed: '5', limit: '800', panes},
                            {type: 'instance'}, {type: 'kept', step: 100}, status(150, true));

  test('it does not go back, a single run does; both are saved while they step', () => {
    const cases = [[undefined, true], [1, true], [2, false], [4, false]];
    for (const [panes, single] of cases) {
      const v = view(run(panes), {rewindTicks: [0, 100]});
      assert.equal(v.saveRun, true, `panes ${panes}: save`);
      const reading = view(go(run(panes), {type: 'reading', reading: true}), {rewindTicks: [0, 100]});
      assert.equal(reading.saveRun, false, `panes ${panes}: no save while a line is read`);
      assert.equal(v.rewind, single, `panes ${panes}: rewind`);
      assert.equal(v.pause && v.step && v.stop, true, `panes ${panes}: the controls`);
      if (!single) assert.throws(() => transition(run(panes), {type: 'goingBack', step: 100}), /going back in a run of panes/);
    }
  });

  test('its words say the panes step together and a key on any pane\'s screen is every pane\'s', () => {
    assert.equal(view(run(3)).text, '3 panes in step, paused at tick 150: Space or Resume goes on, "." or Step runs ' +
                 'one tick, any other key typed on a pane\'s screen ends every pane');
    assert.equal(view(go(run(2), status(160))).text, '2 panes in step, running: Space on a pane\'s screen pauses, + and - ' +
                 'change the speed, any other key typed on a pane\'s screen ends every pane');
    assert.ok(!view(run(1)).text.includes('panes'));
  });
});
