// Side by side: two to four panes of one run, one seed, each pane with its own parameters (the
// colony's) or its own population (forage's, typed at each pane's prompt as the user would),
// stepping in lock-step (panes_rules.js), each with its picture and its legend, one chart
// overlaying the colony's (panes_chart.js). Each pane is a program instance of its own: in a
// worker of its own where watched runs have one (run_thread.js), on the page's thread
// otherwise; the pictures shown are the ones the panes handed over at the tick they all
// waited at, never the one a pane draws on its way.
import {faster, kPaneNames, LockStep, slower} from './panes_rules.js';
import {kPrograms, loadProgram, made, runInstance} from './programs.js';
import {Rows, StatsFollower} from './rows.js';
import {kLut, programKey, RunThread, workerWanted} from './run_thread.js';

const kSnapshotPath = '/out/screen.png';
const kStatsPath = '/out/stats.csv';
const kResumePath = '/in/resume.ckpt';
// Each pane's run as the native checkpoint: written when asked (Save run) and at its end.
export const kPaneCheckpointPath = '/ck/run.ckpt';
// The key that steps a paused run one tick (pressed a batch's number of times at once).
const kStepKey = 'ArrowRight';

// Draws the palette indices `pixels` (640 x 480) on `canvas`.
export function paint(canvas, pixels) {
  if (canvas.width !== 640) canvas.width = 640;
  if (canvas.height !== 480) canvas.height = 480;
  const context = canvas.getContext('2d', {alpha: false});
  const image = context.createImageData(640, 480), rgba = new Uint32Array(image.data.buffer);
  for (let i = 0; i < pixels.length; i++) rgba[i] = kLut[pixels[i]];
  context.putImageData(image, 0, 0);
}

// The threads the panes' runs go on, kept from one run to the next (a worker each).
const threads = [];
function threadOf(pane) {
  threads[pane] ??= new RunThread();
  return threads[pane];
}

// One run of the panes. `settings`: {program, seed, limit ('' until a key), speed (a cap, 0 flat
// out), paused, and either parameters (each pane's parameter file text) and parameterPath, or
// populations (each pane's, as typed); to open them again, resumes (each pane's checkpoint to go
// on from), origin (the tick of them) and rows (each pane's so far, carried on)}. `on`: onSet({tick, paused, speed}) each time all panes
// stand at a new tick together, onReading(reading) when every pane waits for a line or none
// does, onSaved(tick) when every pane has written its checkpoint of that tick (save()),
// onInspect(pane, found), print(pane, line), printErr(pane, line).
export class PanesRun {
  constructor(settings, on) {
    this.settings = settings;
    this.on = on;
    const each = settings.parameters ?? settings.populations;
    this.count = each.length;
    const limit = settings.limit === '' ? Infinity : Number(settings.limit);
    this.lock = new LockStep(this.count, limit, settings.origin ?? 0);
    this.lock.setSpeed(settings.speed);
    this.lock.pause(!!settings.paused);
    this.inWorkers = workerWanted();
    this.panes = each.map((_, i) => ({
      index: i, name: kPaneNames[i], parameters: settings.parameters?.[i] ?? null,
      population: settings.populations?.[i] ?? null, typed: !!settings.resumes, reading: false,
      resume: settings.resumes?.[i] ?? null, mod: null, rows: settings.rows?.[i] ?? new Rows(), follower: null,
      pixels: null,       // the picture at the tick all last stood at together
      shownTick: null,    // the tick of that picture, as the pane's program told it
      waiting: null,      // the picture it handed over waiting at the target, not yet shown
      waitingTick: null,
      ended: null,        // {code, abort, steps}
      out: [], err: [],
      diedOut: null,      // the tick its colony died out at (no one alive: nothing changes any more)
      saved: null,        // its last checkpoint {tick, bytes}: the one asked for, or its end's
    }));
    for (const pane of this.panes) {
      // (Rows carried on from the run opened again may say it already.)
      const alive = pane.rows.columns.alive;
      for (let i = 0; i < pane.rows.count && pane.diedOut === null; i++) {
        if (alive[i] === 0) pane.diedOut = pane.rows.columns.tick[i];
      }
      pane.rows.onRow((i) => {
        if (pane.diedOut === null && pane.rows.columns.alive[i] === 0) pane.diedOut = pane.rows.columns.tick[i];
      });
    }
    this.ending = null;   // {key} or {close: true}: the end asked, done once all stand together
    this.saveWanted = false;
    this.saving = null;   // the panes whose checkpoint of the tick all stand at is still to come
    this.scheduled = false;
    this.set = 0;         // how many times all stood together (the page redraws on a change)
  }

  get tick() { return this.lock.shown; }
  get paused() { return this.lock.paused; }
  get speed() { return this.lock.speed; }

  // Runs every pane to its end; resolves with the panes (each with `ended`).
  async run() {
    const name = this.settings.program;
    await loadProgram(name);
    const runs = this.panes.map((pane) => this.runPane(pane));
    const ended = await Promise.all(runs);
    return ended;
  }

  // Whether the panes' program writes statistics (forage keeps none).
  get withStats() { return this.settings.parameters !== undefined; }

  args() {
    const s = this.settings;
    const args = [...(s.resumes ? ['--resume', kResumePath] : ['--seed', s.seed]), '--snapshot', kSnapshotPath, ...(this.withStats ? ['--stats', kStatsPath] : []),
                  '--checkpoint', kPaneCheckpointPath, '--controls', '--paused'];
    if (s.limit !== '') args.push('--ticks', s.limit);
    return args;
  }

  async runPane(pane) {
    const name = this.settings.program, parameterPath = this.settings.parameterPath;
    const hooks = {
      keepFiles: [kSnapshotPath],
      onCanvasOutput: (path, step) => this.output(pane, path, step),
      onCanvasStatus: (status) => this.status(pane, status),
      onCanvasInspect: (json) => this.on.onInspect?.(pane, JSON.parse(json)),
      onCanvasReading: (reading) => this.reading(pane, reading),
      print: (line) => { pane.out.push(line); this.on.print?.(pane, line); },
      printErr: (line) => { pane.err.push(line); this.on.printErr?.(pane, line); },
    };
    const beforeMain = (mod) => {
      if (pane.resume) {
        mod.FS.mkdirTree(kResumePath.slice(0, kResumePath.lastIndexOf('/')));
        mod.FS.writeFile(kResumePath, pane.resume);
      } else if (pane.parameters !== null) {
        mod.FS.mkdirTree(parameterPath.slice(0, parameterPath.lastIndexOf('/')));
        mod.FS.writeFile(parameterPath, pane.parameters);
      }
      mod.FS.mkdirTree('/out');
      mod.FS.mkdirTree(kPaneCheckpointPath.slice(0, kPaneCheckpointPath.lastIndexOf('/')));
      pane.mod = mod;
      // In a worker the rows are followed there; here they are read at each status.
      if (this.withStats)
        pane.follower = mod.follow ? mod.follow(kStatsPath, pane.rows) : new StatsFollower(mod, kStatsPath, pane.rows);
    };
    let ran;
    if (this.inWorkers) {
      const module = await loadProgram(name);
      made.instances++;
      ran = await threadOf(pane.index).run(name, kPrograms[name].factory, module, this.args(), hooks, beforeMain);
    } else {
      // No canvas of its own: its pictures come with its status (the sink takes the first and
      // the last).
      ran = await runInstance(name, this.args(), {...hooks, canvasSink: () => {}}, beforeMain);
    }
    pane.follower?.pull();
    pane.follower?.close();
    pane.follower = null;
    const final = ran.mod.canvasFinal ?? null;
    const steps = ran.mod.canvasStatus?.step ?? pane.rows.lastTick() ?? 0;
    pane.ended = {code: ran.code, abort: ran.abort ?? null, steps};
    try {
      pane.snapshot = ran.mod.FS.readFile(kSnapshotPath);
    } catch (e) {
      pane.snapshot = null;  // the run ended before its screen was open
    }
    if (final) pane.final = final;
    this.paneEnded(pane);
    return pane;
  }

  // A pane waits for a line (or no longer does): at forage's prompt its population is typed, as
  // the user would type it on its screen; the page is told when every pane waits for one (once
  // the ants have stopped, Enter ends the program) or none does.
  reading(pane, reading) {
    pane.reading = reading;
    if (reading && !pane.typed && pane.population !== null) {
      pane.typed = true;
      for (const c of pane.population) pane.mod.canvasPress(c);
      pane.mod.canvasPress('Enter');
      return;
    }
    const all = this.panes.every((p) => p.reading || p.ended), none = this.panes.every((p) => !p.reading);
    if (all || none) this.on.onReading?.(all);
  }

  // A pane wrote its checkpoint (asked for, or at its end): kept as its run to save; once every
  // pane asked has written its own of the tick all stand at, the page is told and they go on.
  output(pane, path, step) {
    if (path !== kPaneCheckpointPath) return;
    pane.saved = {tick: step, bytes: pane.mod.FS.readFile(path)};
    if (!this.saving || !this.saving.has(pane.index) || step !== this.lock.target) return;
    this.saving.delete(pane.index);
    if (this.saving.size > 0) return;
    this.saving = null;
    this.on.onSaved?.(step);
    this.schedule();
  }

  // A pane told its state: waiting at the target, its picture is kept for the set.
  status(pane, status) {
    pane.follower?.pull();
    if (status.step !== this.lock.target || pane.ended) return;
    const pixels = pane.mod?.canvasPixels?.();
    if (pixels) {
      // From a worker the picture is a copy of its own already; here it is the program's memory.
      pane.waiting = this.inWorkers ? pixels : pixels.slice();
      pane.waitingTick = status.step;
    }
    if (this.lock.reached(pane.index, status.step, performance.now())) this.together();
    else this.schedule();
  }

  // Every pane stands at the target: their pictures are the set shown, and the next batch (or
  // the end asked) follows, never from inside a pane's own call.
  together() {
    for (const pane of this.panes) {
      if (pane.waiting) {
        pane.pixels = pane.waiting;
        pane.shownTick = pane.waitingTick;
      }
      pane.waiting = null;
    }
    this.set++;
    this.on.onSet?.({tick: this.lock.shown, paused: this.lock.paused, speed: this.lock.speed});
    this.schedule();
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    queueMicrotask(() => {
      this.scheduled = false;
      this.advance();
    });
  }

  // Asks the next batch of every pane, when all stand together; with nothing due now, looks
  // again at the next frame.
  advance() {
    if (this.panes.some((p) => p.ended) || !this.lock.together() || this.saving) return;
    if (this.saveWanted && this.lock.askedAt === null && this.lock.shown === this.lock.target) {
      // Every pane's checkpoint of the tick they stand at, before the next batch is asked.
      this.saveWanted = false;
      this.saving = new Set(this.panes.map((p) => p.index));
      for (const pane of this.panes) pane.mod.canvasRequestSave();
      return;
    }
    if (this.ending) {
      const ending = this.ending;
      this.ending = null;
      this.ended = true;
      for (const pane of this.panes) {
        if (ending.key) pane.mod.canvasPress(ending.key);
        else pane.mod.canvasCloseInput();
      }
      return;
    }
    // Once an end was sent no batch is asked: forage stops its ants at a key and then reads its
    // closing line, where step keys would be lost and the panes never reach the batch's tick (the
    // next key, Enter, then could not be sent to all at once).
    if (this.ended) return;
    const n = this.lock.next(performance.now());
    if (n === null) return;
    if (n === 0) {
      if (!this.lock.paused && this.lock.left() > 0 && !this.frameWanted) {
        this.frameWanted = true;
        requestAnimationFrame(() => {
          this.frameWanted = false;
          this.advance();
        });
      }
      return;
    }
    for (const pane of this.panes) pane.mod.canvasPress(kStepKey, false, n);
  }

  // A pane that ended: at the limit all do; one that ended on its own (a refused parameter file,
  // an abort) ends the others too.
  paneEnded(pane) {
    if (this.ended) return;
    const atLimit = this.lock.limit !== Infinity && pane.ended.steps >= this.lock.limit;
    if (atLimit || pane.ended.code === 0) return;
    this.ended = true;
    for (const other of this.panes) if (!other.ended) other.mod?.canvasCloseInput?.();
  }

  // ---- The user's controls, for all panes at once.

  togglePause() {
    this.lock.pause(!this.lock.paused);
    this.told();
    this.schedule();
  }

  step() {
    this.lock.step();
    this.told();
    this.schedule();
  }

  setSpeed(speed) {
    this.lock.setSpeed(speed);
    this.told();
    this.schedule();
  }

  // The controls' effect, told at once while the panes stand together; during a batch, once it
  // has been run (a pause takes effect at its last tick).
  told() {
    if (this.lock.shown !== null && this.lock.together() && this.lock.askedAt === null)
      this.on.onSet?.({tick: this.lock.shown, paused: this.lock.paused, speed: this.lock.speed});
  }

  // Save run: every pane's checkpoint at the tick they all stand at next (onSaved tells it).
  save() {
    this.saveWanted = true;
    this.schedule();
  }

  // Stop, as closing the window: every pane ends at the same tick.
  stop() {
    this.ending ??= {close: true};
    this.schedule();
  }

  // A key typed on a pane's picture, as the window takes it: Space pauses all, "." and the Right
  // arrow step all, + and - change the speed, any other key typed ends every pane at the same
  // tick as that key ends a run. False when the key is none of the programs'.
  key(e, speeds) {
    if (!programKey(e)) return false;
    const key = e.key;
    if (key === ' ') {
      if (!e.repeat) this.togglePause();
    } else if (key === '.' || key === 'ArrowRight') {
      if (!e.repeat || key === 'ArrowRight') this.step();
    } else if (key === '+' || key === '-') {
      if (!e.repeat) this.setSpeed(key === '+' ? faster(this.lock.speed, speeds) : slower(this.lock.speed, speeds));
    } else if (!e.repeat) {
      this.ending ??= {key};
      this.schedule();
    }
    return true;
  }

  // An inspection of the point (x, y) of pane `index`'s screen, as a click there.
  inspect(index, x, y) {
    this.panes[index].mod?.canvasInspectAt?.(x, y);
  }
}
