// What the page is at, as one value: the phase (loading, ready, running, ended), the program
// chosen, the run on the page and the last one's result, whether an ensemble runs. It changes
// only through `transition`, one event at a time, each allowed only in the phases it names, and
// the page draws its words and buttons from it alone (`view`), once a frame. No DOM here: the
// unit tests run it under node.
//
// A run on the page may be several program instances (going back ends one and starts another
// from a checkpoint); `run` is the run, `run.status` the state its running instance last told.

export const kPhases = Object.freeze(['loading', 'ready', 'running', 'ended']);

export function initialState(program = 'colony') {
  return Object.freeze({
    phase: 'loading',
    program,               // the one chosen in the form (null: none is)
    ensembleRunning: false,
    speedWanted: null,     // a speed the slider asked for that the run has not taken yet
    run: null,             // the run on the page, see 'started'
    result: null,          // of the last run that ended
    last: null,            // {program, seed} of the last run that ended, for "Run again"
  });
}

// Which events each phase takes; any other is a fault of the page's own code.
const kAllowed = {
  loaded: ['loading'],
  chosen: ['loading', 'ready', 'ended'],
  started: ['ready', 'ended'],
  instance: ['running'],
  status: ['running'],
  reading: ['running'],
  kept: ['running', 'ended'],
  seed: ['running', 'ended'],
  diedOut: ['running', 'ended'],
  goingBack: ['running', 'ended'],
  wentBack: ['running'],
  ended: ['running'],
  ensemble: ['ready', 'ended', 'loading', 'running'],
  speed: kPhases,
};

function withRun(state, changes) {
  return Object.freeze({...state, run: Object.freeze({...state.run, ...changes})});
}

// The state after `event` ({type, ...}). Throws on an event the phase does not take.
export function transition(state, event) {
  const allowed = kAllowed[event.type];
  if (!allowed) throw new Error(`no event ${event.type}`);
  if (!allowed.includes(state.phase)) throw new Error(`${event.type} while ${state.phase}`);
  switch (event.type) {
    case 'loaded':
      return Object.freeze({...state, phase: 'ready'});
    case 'chosen':
      return Object.freeze({...state, program: event.program});
    case 'started':
      if (state.ensembleRunning) throw new Error('started while an ensemble runs');
      // origin: the step the run starts from (null: a file's, told by its first instance).
      return Object.freeze({
        ...state, phase: 'running',
        run: Object.freeze({
          program: event.program, seed: event.seed ?? null, limit: event.limit ?? '',
          origin: event.origin === undefined ? 0 : event.origin, status: null, reading: false, lastStep: null,
          diedOut: null, keptStep: null, goingBack: null, instances: 0,
          // Side-by-side panes stepping together (1: the single run); a run of panes keeps no
          // checkpoints, so it neither goes back nor is saved.
          panes: event.panes ?? 1,
        }),
      });
    case 'instance':
      // A new program instance of the run: it tells its own state from the start.
      return withRun(state, {status: null, reading: false, goingBack: null,
                             instances: state.run.instances + 1});
    case 'status': {
      const s = event.status;
      const next = withRun(state, {
        status: Object.freeze({...s}), lastStep: s.step,
        origin: state.run.origin ?? s.step,
      });
      return state.speedWanted === s.speed ? Object.freeze({...next, speedWanted: null}) : next;
    }
    case 'reading':
      return withRun(state, {reading: !!event.reading});
    case 'kept':
      return withRun(state, {keptStep: event.step});
    case 'seed':
      return withRun(state, {seed: event.seed});
    case 'diedOut':
      return state.run.diedOut !== null ? state : withRun(state, {diedOut: event.step});
    case 'goingBack':
      if (state.run.goingBack !== null) throw new Error('already going back');
      if (state.run.panes > 1) throw new Error('going back in a run of panes');
      if (state.ensembleRunning) throw new Error('going back while an ensemble runs');
      return Object.freeze({...withRun(state, {goingBack: event.step}), phase: 'running'});
    case 'wentBack': {
      const diedOut = state.run.diedOut !== null && state.run.diedOut > event.step ? null
                                                                                   : state.run.diedOut;
      return withRun(state, {goingBack: null, diedOut, lastStep: event.step,
                             keptStep: Math.min(state.run.keptStep ?? event.step, event.step)});
    }
    case 'ended':
      return Object.freeze({
        ...state, phase: 'ended', result: Object.freeze({...event.result}),
        run: Object.freeze({...state.run, reading: false}),
        last: state.run.seed ? Object.freeze({program: state.run.program, seed: state.run.seed})
                             : state.last,
      });
    case 'ensemble':
      if (event.running && state.phase === 'running') throw new Error('an ensemble while a run is on');
      return Object.freeze({...state, ensembleRunning: !!event.running});
    case 'speed':
      return Object.freeze({...state, speedWanted: event.speed});
  }
  throw new Error(`no event ${event.type}`);
}

const count = (n) => n.toLocaleString('en');

// What the page says and allows in `state`: the status line and each control's state. `steps`
// and `step` name what the run's program counts ("ticks", "tick"; forage "passes", "pass").
// `rewind`: {ticks (kept steps that can be gone back to)} of the run's checkpoints.
export function view(state, {steps = 'ticks', rewindTicks = []} = {}) {
  const run = state.run, s = run?.status ?? null;
  const running = state.phase === 'running';
  const stepping = running && !run.reading && s !== null && run.goingBack === null;
  let text = state.phase;
  if (running) {
    if (run.goingBack !== null) {
      text = `going back to ${count(run.goingBack)}`;
    } else if (run.reading && !s && run.program === 'forage') {
      text = 'type the ant population on the screen (or in the Population field), then Enter';
    } else if (run.reading) {
      text = 'the ants have stopped: Enter on the screen ends forage';
    } else if (s?.paused) {
      text = `paused at ${s.stepName} ${count(s.step)}: Space or Resume goes on, ` +
             `"." or Step runs one ${s.stepName}, any other key typed on the screen ends the run`;
    } else {
      text = 'running: Space on the screen pauses, + and - change the speed, any other key ' +
             'typed on the screen ends the run';
    }
    // Side by side, the keys typed on any pane's screen are every pane's.
    if (run.panes > 1) {
      text = `${run.panes} panes in step, ` +
             text.replace(/on the screen/g, 'on a pane\'s screen').replace('ends the run', 'ends every pane');
    }
  } else if (state.phase === 'ended' && state.result) {
    text = `ended after ${count(state.result.steps)} ${steps}`;
  } else if (state.phase === 'ready') {
    text = 'ready';
  }
  if (run?.diedOut != null && state.phase !== 'loading') {
    text += ` (the colony died out at tick ${count(run.diedOut)}: nothing changes any more)`;
  }
  const busy = running || state.ensembleRunning;
  const now = s?.step ?? run?.lastStep ?? 0;
  const rewindUsable = !!run && run.panes === 1 && rewindTicks.length > 0 && rewindTicks[0] < now && !run.reading &&
                       state.phase !== 'loading' && run.goingBack === null && !state.ensembleRunning;
  return {
    text,
    start: !busy && state.phase !== 'loading',
    again: !busy && !!state.result && !!state.last,
    openRun: !busy && state.phase !== 'loading',
    ensemble: !running && state.phase !== 'loading',
    programs: !running,
    pause: stepping,
    pauseLabel: s?.paused ? 'Resume' : 'Pause',
    step: stepping,
    stop: running,
    // (Side by side, while the panes step; once they have ended, each pane offers its own.)
    saveRun: run?.panes === 1 ? stepping || (state.phase === 'ended' && run?.keptStep != null) : stepping,
    rewind: rewindUsable,
    rewindRange: rewindUsable ? {min: rewindTicks[0], max: now} : null,
    // A speed the user chose is shown until the run takes it; then the run's own is.
    speed: state.speedWanted ?? s?.speed ?? null,
  };
}
