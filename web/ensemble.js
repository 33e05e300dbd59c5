// Ensembles in the page: R seeds S, S+1, ... of a colony program with the same parameters and
// ticks, as `--runs R --seed S --ticks T` runs them natively, on Web Workers (ensemble_worker.js),
// one per core the browser reports, each taking the next seed when its run is done. Every run
// is a fresh instance of the program, so the run of a seed is the run of that seed alone: its
// summary row is the native row (all but its wall time) and its statistics the native file's.

export const kMostRuns = 256;
// Seeds wrap as the programs' 64-bit seeds do.
const kSeedBits = 64;

// Whether ensembles can run here: a browser with workers, and the page served (the single-file
// page has no worker scripts to start).
export function workersAvailable() {
  return typeof Worker === 'function' && !globalThis.colonyInlined;
}

// The threads an ensemble gets: one per core the browser reports (at least one).
export function defaultJobs() {
  return Math.max(1, Number(globalThis.navigator?.hardwareConcurrency) || 1);
}

// The seeds of an ensemble of `runs` from `first` (a decimal string), as decimal strings.
export function ensembleSeeds(first, runs) {
  const seeds = [];
  for (let i = 0; i < runs; i++) seeds.push(BigInt.asUintN(kSeedBits, BigInt(first) + BigInt(i)).toString());
  return seeds;
}

export class Ensemble {
  // `program`: {name, factory, module (the compiled WebAssembly.Module), parameterPath,
  // parameters (the parameter file's text, or null)}; `seeds` as ensembleSeeds gives them;
  // `onRun(run)` is called as each run ends, in the order they end.
  constructor({program, seeds, ticks, jobs = defaultJobs(), onRun = () => {}}) {
    this.program = program;
    this.seeds = seeds;
    this.ticks = ticks;
    this.jobs = Math.max(1, Math.min(jobs, seeds.length));
    this.onRun = onRun;
    this.runs = new Map();  // seed -> the run's result
    this.workers = [];
    this.stopped = false;
  }

  // Resolves once every run has ended (or the ensemble was stopped) with the runs in seed order.
  start() {
    this.started = performance.now();
    return new Promise((resolve, reject) => {
      let next = 0, busy = 0;
      const finish = () => {
        if (this.done) return;
        this.done = true;
        this.seconds = (performance.now() - this.started) / 1000;
        for (const w of this.workers) w.terminate();
        this.workers = [];
        resolve(this.inOrder());
      };
      this.finish = finish;
      const give = (worker) => {
        if (this.stopped || next >= this.seeds.length) {
          if (busy === 0) finish();
          return;
        }
        busy++;
        worker.postMessage({seed: this.seeds[next++], ticks: this.ticks});
      };
      for (let j = 0; j < this.jobs; j++) {
        const worker = new Worker(new URL('./ensemble_worker.js', import.meta.url));
        worker.onmessage = (e) => {
          if (e.data.failed) {
            this.stop();
            reject(new Error(e.data.failed));
            return;
          }
          busy--;
          const run = e.data;
          this.runs.set(run.seed, run);
          if (!this.stopped) this.onRun(run);
          give(worker);
        };
        worker.onerror = (e) => {
          e.preventDefault();
          this.stop();
          reject(new Error(`an ensemble worker failed: ${e.message}`));
        };
        worker.postMessage({program: this.program});
        this.workers.push(worker);
        give(worker);
      }
    });
  }

  // Ends the ensemble at once: the runs under way are dropped, those done are kept.
  stop() {
    if (this.stopped) return;
    this.stopped = true;
    if (this.finish) this.finish();
  }

  // The runs that have ended, in seed order.
  inOrder() {
    return this.seeds.filter((s) => this.runs.has(s)).map((s) => this.runs.get(s));
  }

  // The runs of the first seeds that all ended: what a stopped ensemble keeps, so that its set
  // is the seeds from the first on, not the ones that happened to be quick.
  prefix() {
    const out = [];
    for (const s of this.seeds) {
      if (!this.runs.has(s)) break;
      out.push(this.runs.get(s));
    }
    return out;
  }
}

// What a run that did not end well says, as `--runs` says it on stderr: one line per failure,
// "<program>: seed <N>: <report>" (the program's own lines start with its name).
export function failureLines(name, run) {
  const said = run.err.map((l) => l.startsWith(name + ': ') ? l.slice(name.length + 2) : l)
      .filter((l) => l !== '');
  if (said.length === 0) said.push(run.code === null ? 'aborted' : `exit code ${run.code}`);
  return said.map((l) => `${name}: seed ${run.seed}: ${l}`);
}

// Whether a run has a summary row: it ended with 0 and printed its header and row.
export function hasRow(run) {
  return run.code === 0 && run.summary.length === 2;
}

// The provenance of an ensemble, as '#' lines: the notes the runs' statistics files start with
// (the program and its build, the parameters, the heap), those of one seed left out, with the
// ensemble's own command line; and, when it was stopped, which seeds it kept. `ensemble`:
// {name, seeds (asked for), ticks, kept (the seeds of the runs kept), stopped}.
export function provenance(runs, {name, seeds, ticks, kept, stopped}) {
  const notes = runs.find((r) => r.notes?.length)?.notes ?? [];
  const own = /^# (seed|started|command|output) /;
  const lines = [];
  for (const line of notes) {
    if (line.startsWith('# command ')) {
      lines.push(`# command ${name} --headless --runs ${seeds.length} --seed ${seeds[0]} ` +
                 `--ticks ${ticks} --summary`);
    } else if (!own.test(line)) {
      lines.push(line);
    }
  }
  if (stopped) {
    lines.push(kept.length === 0
        ? `# stopped before any run ended: none of the ${seeds.length} seeds kept`
        : `# stopped: kept seeds ${kept[0]} to ${kept[kept.length - 1]}, the first ${kept.length} ` +
          `of ${seeds.length}`);
  }
  return lines.map((l) => l + '\n').join('');
}

// The summary table of `runs` (in seed order) as `--runs` writes it: the header, then a row per
// run that has one; after the `notes` ('#' lines, see provenance) when given.
export function summaryCsv(runs, notes = '') {
  const rows = runs.filter(hasRow);
  if (rows.length === 0) return '';
  return notes + [rows[0].summary[0], ...rows.map((r) => r.summary[1])].join('\n') + '\n';
}

// Every run's statistics in one file: the `notes`, the statistics header after a seed column,
// then each run's rows in seed order, as a Blob (the runs' bytes are not copied into one
// string).
export function statisticsBlob(runs, notes = '') {
  const withRows = runs.filter((r) => r.columns !== null);
  if (withRows.length === 0) return null;
  return new Blob([notes, 'seed,' + withRows[0].columns + '\n', ...withRows.map((r) => r.rows)],
                  {type: 'text/csv'});
}
