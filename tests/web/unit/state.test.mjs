// The page's state value: its transitions, what each phase refuses, and what the page shows.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {initialState, transition, view} from '../../../web/state.js';

const go = (state, ...events) => events.reduce((s, e) => transition(s, e), state);
const ready = () => go(initialState(), {type: 'loaded'});
const started = (program = 'colony', seed = '7') =>
  go(ready(), {type: 'started', program, seed, limit: '1200'}, {type: 'instance'});
const status = (step, extra = {}) =>
  ({type: 'status', status: {step, stepName: 'tick', speed: 0, paused: false, ...extra}});

describe('transitions', () => {
  test('a run goes from ready through running to ended, and Run again knows its seed', () => {
    let s = started();
    assert.equal(s.phase, 'running');
    s = go(s, status(10), {type: 'ended', result: {steps: 10, code: 0}});
    assert.equal(s.phase, 'ended');
    assert.deepEqual(s.last, {program: 'colony', seed: '7'});
    assert.equal(s.run.lastStep, 10);
    // A second run starts from the ended one.
    assert.equal(go(s, {type: 'started', program: 'colonyfix', seed: '1'}).phase, 'running');
  });

  test('each event is refused in the phases that do not take it', () => {
    const cases = [
      [initialState(), {type: 'started', program: 'colony', seed: '1'}, /started while loading/],
      [started(), {type: 'started', program: 'colony', seed: '1'}, /started while running/],
      [ready(), status(1), /status while ready/],
      [ready(), {type: 'ended', result: {}}, /ended while ready/],
      [ready(), {type: 'loaded'}, /loaded while ready/],
      [started(), {type: 'chosen', program: 'forage'}, /chosen while running/],
      [ready(), {type: 'bogus'}, /no event bogus/],
    ];
    for (const [state, event, error] of cases) assert.throws(() => transition(state, event), error);
  });

  test('one thing runs at a time: no start during an ensemble, no ensemble during a run', () => {
    const busy = go(ready(), {type: 'ensemble', running: true});
    assert.throws(() => transition(busy, {type: 'started', program: 'colony', seed: '1'}));
    assert.throws(() => transition(started(), {type: 'ensemble', running: true}));
    assert.equal(view(busy).start, false);
    // Nor going back to an ended run's tick while one runs.
    const ended = go(started(), status(300), {type: 'ended', result: {steps: 300}},
                     {type: 'ensemble', running: true});
    assert.throws(() => transition(ended, {type: 'goingBack', step: 200}), /ensemble/);
    assert.equal(view(ended, {rewindTicks: [0, 100, 200]}).rewind, false);
  });

  test('the state is never changed in place', () => {
    const before = started();
    const after = transition(before, status(5));
    assert.equal(before.run.status, null);
    assert.equal(after.run.status.step, 5);
    assert.throws(() => { before.phase = 'ended'; }, TypeError);
  });

  test('a speed asked for is kept until the run reports it', () => {
    let s = go(started(), {type: 'speed', speed: 20});
    assert.equal(view(go(s, status(3, {speed: 0}))).speed, 20);
    s = go(s, status(4, {speed: 20}));
    assert.equal(s.speedWanted, null);
    assert.equal(view(go(s, status(5, {speed: 60}))).speed, 60);  // the keys changed it since
  });

  test('going back: once at a time, the death after the point forgotten, from an ended run too', () => {
    let s = go(started(), status(900), {type: 'diedOut', step: 800}, {type: 'kept', step: 900});
    s = go(s, {type: 'goingBack', step: 600});
    assert.throws(() => transition(s, {type: 'goingBack', step: 500}), /already going back/);
    assert.equal(view(s).pause, false);
    s = go(s, {type: 'wentBack', step: 600}, {type: 'instance'});
    assert.equal(s.run.diedOut, null);
    assert.equal(s.run.goingBack, null);
    assert.equal(s.run.keptStep, 600);
    // A death before the point stays.
    s = go(s, {type: 'diedOut', step: 300}, {type: 'goingBack', step: 400},
           {type: 'wentBack', step: 400});
    assert.equal(s.run.diedOut, 300);
    const ended = go(started(), status(50), {type: 'ended', result: {steps: 50}});
    assert.equal(go(ended, {type: 'goingBack', step: 0}).phase, 'running');
  });

  test('a file\'s run learns its origin from its first status', () => {
    const s = go(ready(), {type: 'started', program: 'colony', seed: null, origin: null},
                 {type: 'instance'}, status(600));
    assert.equal(s.run.origin, 600);
    assert.equal(go(s, status(601)).run.origin, 600);
  });
});

describe('view', () => {
  test('the controls each phase allows', () => {
    const cases = [
      ['loading', initialState(), {start: false, pause: false, stop: false, openRun: false}],
      ['ready', ready(), {start: true, again: false, pause: false, stop: false, saveRun: false}],
      ['running, before its first status', started(), {start: false, pause: false, stop: true}],
      ['running', go(started(), status(5)), {start: false, pause: true, step: true, stop: true,
                                             saveRun: true, programs: false}],
      ['reading a line', go(started('forage'), {type: 'reading', reading: true}),
       {pause: false, stop: true}],
      ['ended without a kept checkpoint', go(started(), status(5), {type: 'ended', result: {steps: 5}}),
       {start: true, again: true, saveRun: false, stop: false}],
      ['ended with one', go(started(), status(5), {type: 'kept', step: 5},
                            {type: 'ended', result: {steps: 5}}), {saveRun: true}],
    ];
    for (const [what, state, expected] of cases) {
      const v = view(state);
      for (const [key, value] of Object.entries(expected)) assert.equal(v[key], value, `${what}: ${key}`);
    }
  });

  test('what the status line says', () => {
    const cases = [
      [go(started(), status(2997, {paused: true})), /^paused at tick 2,997: Space or Resume/],
      [go(started(), status(5)), /^running: .*any other key typed on the screen ends the run/],
      [go(started('forage'), {type: 'reading', reading: true}), /type the ant population/],
      [go(started('forage'), status(3, {stepName: 'pass'}), {type: 'reading', reading: true}),
       /Enter on the screen ends forage/],
      [go(started(), status(40), {type: 'diedOut', step: 12},
          {type: 'ended', result: {steps: 40}}), /^ended after 40 ticks \(the colony died out at tick 12/],
      [go(started(), status(40), {type: 'goingBack', step: 0}), /^going back to 0/],
    ];
    for (const [state, said] of cases) assert.match(view(state).text, said);
  });

  test('the rewind range runs from the first kept point to now, only once there is one before now', () => {
    const s = go(started(), status(450));
    assert.deepEqual(view(s, {rewindTicks: [0, 100, 400]}).rewindRange, {min: 0, max: 450});
    assert.equal(view(go(started(), status(0)), {rewindTicks: [0]}).rewind, false);
    assert.equal(view(go(s, {type: 'reading', reading: true}), {rewindTicks: [0]}).rewind, false);
  });
});
