// The page's ensemble mode: its part of the form (how many runs, Run ensemble, Stop) and what it
// shows (the runs done and their pace, the live figure, the summary table, the downloads), over
// the pool of ensemble.js. The seeds, ticks, program and parameters are the form's, as a single
// run takes them: the seed is the first seed (drawn when empty), the ticks are needed. The view
// builds its own elements in the two the page gives it (`formBox` among the form's fieldsets,
// `viewBox` under the picture); their ids start with "ensemble-".
import {defaultJobs, Ensemble, ensembleSeeds, failureLines, hasRow, kMostRuns, provenance,
        statisticsBlob, summaryCsv, workersAvailable} from './ensemble.js';
import {kKinds} from './constants.js';
import {drawBands} from './ensemble_figure.js';

const $ = (id) => document.getElementById(id);

export class EnsembleView {
  // `settings()`: resolves with the form's {program, seed, limit, parameters}, or null when the
  // form refused
  // (it says why); `compiled(name)`: the program's compiled module; `log(text, kind)`: a console
  // line; `onState(running)`: the ensemble started or ended; `onEnded(result)`: it ended.
  constructor({formBox, viewBox, settings, compiled, programs, parameterPath, log, onState,
               onEnded = () => {}}) {
    this.onEnded = onEnded;
    build(formBox, viewBox);
    this.settings = settings;
    this.compiled = compiled;
    this.programs = programs;
    this.parameterPath = parameterPath;
    this.log = log;
    this.onState = onState;
    this.ensemble = null;
    this.result = null;
    this.urls = [];
    $('ensemble-jobs').textContent = workersAvailable()
        ? `on ${defaultJobs()} worker${defaultJobs() === 1 ? '' : 's'}, one per core`
        : globalThis.colonyInlined ? 'the single-file page runs no ensembles: serve the page for them'
        : 'this browser has no web workers: single runs only';
    $('ensemble-start').disabled = !workersAvailable();
    $('ensemble-start').addEventListener('click', () => {
      this.start().catch((error) => this.log(String(error), 'stderr'));
    });
    $('ensemble-stop').addEventListener('click', () => this.stop());
    new ResizeObserver(() => this.draw()).observe($('ensemble-figure'));
  }

  running() {
    return this.ensemble !== null;
  }

  // The number of runs of the form, or null (said next to the field).
  runs() {
    const text = $('ensemble-runs').value.trim();
    const ok = /^[0-9]{1,3}$/.test(text) && Number(text) >= 1 && Number(text) <= kMostRuns;
    $('error-ensemble-runs').textContent = ok ? '' : `a whole number from 1 to ${kMostRuns}`;
    return ok ? Number(text) : null;
  }

  // Runs the ensemble of the form; resolves with its result ({program, seeds, ticks, runs (in
  // seed order), summary (the CSV), seconds, stopped}), or null when the form refused.
  async start({runs = this.runs(), jobs = defaultJobs()} = {}) {
    if (this.running()) throw new Error('an ensemble is on');
    if (!workersAvailable()) return null;
    // The runs done are counted from now, before the form is read.
    this.done = 0;
    const s = await this.settings();
    if (runs === null || s === null) return null;
    if (!this.programs[s.program].ensemble) {
      $('error-ensemble-runs').textContent = `${s.program} runs no ensembles (it reads its population)`;
      return null;
    }
    if (!s.limit) {
      $('error-ensemble-runs').textContent = 'an ensemble needs the ticks: nothing else ends its runs';
      return null;
    }
    const seeds = ensembleSeeds(s.seed, runs);
    const ticks = Number(s.limit);
    this.withdraw();
    $('ensemble-view').hidden = false;
    $('ensemble-table').replaceChildren();
    this.counts = [];
    this.ticks = ticks;
    this.said = 0;
    this.draw();
    const module = await this.compiled(s.program);
    const ensemble = this.ensemble = new Ensemble({
      program: {name: s.program, factory: this.programs[s.program].factory, module,
                parameterPath: this.parameterPath, parameters: s.parameters,
                kinds: kKinds.map((k) => k.key)},
      seeds, ticks, jobs, onRun: (run) => this.ended(s.program, run),
    });
    this.log(`${s.program} --headless --runs ${runs} --seed ${seeds[0]} --ticks ${ticks} ` +
             `(on ${ensemble.jobs} workers)`, 'run');
    this.setRunning(true);
    this.showProgress();
    let done;
    try {
      done = await ensemble.start();
    } finally {
      this.ensemble = null;
      this.setRunning(false);
    }
    this.sayFailures(s.program, ensemble, true);
    // A stopped ensemble keeps the first seeds that all ended, never a set of the quick ones.
    const ended = done;
    if (ensemble.stopped) done = ensemble.prefix();
    const kept = done.map((r) => r.seed);
    const notes = provenance(done, {name: s.program, seeds, ticks, kept, stopped: ensemble.stopped});
    const summary = summaryCsv(done, notes);
    this.result = {program: s.program, seeds, ticks, runs: done, summary, seconds: ensemble.seconds,
                   stopped: ensemble.stopped, jobs: ensemble.jobs, notes};
    if (ensemble.stopped) this.counts = done.filter((r) => r.columns !== null).map((r) => r.counts);
    this.draw();
    this.showTable(done);
    this.showProgress();
    this.offer(s.program, done, summary, notes, ensemble.stopped);
    const dropped = ended.length - done.length;
    this.log(ensemble.stopped
        ? `ensemble stopped: ${kept.length ? `kept seeds ${kept[0]} to ${kept[kept.length - 1]}, ` +
          `the first ${kept.length} of ${runs}` : 'no seed kept'}` +
          (dropped ? ` (${dropped} later run${dropped === 1 ? '' : 's'} that had ended left out)` : '') +
          ` in ${ensemble.seconds.toFixed(1)} s`
        : `ensemble ended: ${done.length} of ${runs} runs in ${ensemble.seconds.toFixed(1)} s`, 'run');
    this.onEnded(this.result);
    return this.result;
  }

  // What failed runs say, in seed order as --runs says it: each run once all before it ended
  // (`all`: the rest that ended too, once the ensemble is over).
  sayFailures(name, ensemble, all = false) {
    const seeds = ensemble.seeds;
    while (this.said < seeds.length && (all || ensemble.runs.has(seeds[this.said]))) {
      const run = ensemble.runs.get(seeds[this.said++]);
      if (run && run.code !== 0) for (const line of failureLines(name, run)) this.log(line, 'stderr');
    }
  }

  setRunning(running) {
    $('ensemble-start').disabled = running || !workersAvailable();
    $('ensemble-stop').disabled = !running;
    $('ensemble-runs').disabled = running;
    this.onState(running);
  }

  // Whether a single run may start an ensemble now (the page has one thing running at a time).
  allow(allowed) {
    $('ensemble-start').disabled = !allowed || this.running() || !workersAvailable();
  }

  // Ends the ensemble at once; the runs done keep their rows.
  stop() {
    this.ensemble?.stop();
  }

  ended(name, run) {
    this.done++;
    this.sayFailures(name, this.ensemble);
    if (run.columns !== null) this.counts.push(run.counts);
    this.draw();
    this.showTable(this.ensemble.inOrder());
    this.showProgress();
  }

  showProgress() {
    const e = this.ensemble, r = this.result;
    const total = e ? e.seeds.length : r ? r.seeds.length : 0;
    const done = e ? this.done : r ? r.runs.length : 0;
    const seconds = e ? (performance.now() - e.started) / 1000 : r ? r.seconds : 0;
    const pace = seconds > 0 && done > 0 ? `, ${(done * 60 / seconds).toFixed(1)} runs a minute` : '';
    const runs = e ? e.inOrder() : r ? r.runs : [];
    const failed = runs.filter((run) => !hasRow(run)).length;
    const failures = failed === 0 ? '' : failed === runs.length
        ? `, all failed (the console says why)` : `, ${failed} failed (the console says why)`;
    const kept = r?.stopped ? ` (stopped: kept the first ${r.runs.length} seeds)` : '';
    $('ensemble-progress').textContent =
        `${done} of ${total} runs ended${failures}${pace}${e ? '' : kept}`;
  }

  draw() {
    if ($('ensemble-view').hidden) return;
    drawBands($('ensemble-figure'), this.counts ?? [], this.ticks ?? 0);
  }

  // The summary rows of the runs done, in seed order, as `--runs` prints them.
  showTable(runs) {
    const rows = runs.filter(hasRow);
    const table = $('ensemble-table');
    if (rows.length === 0) {
      table.replaceChildren();
      return;
    }
    const head = document.createElement('thead'), body = document.createElement('tbody');
    const cells = (tr, line, tag) => {
      for (const value of line.split(',')) {
        const cell = document.createElement(tag);
        cell.textContent = value;
        tr.append(cell);
      }
    };
    cells(head.insertRow(), rows[0].summary[0], 'th');
    for (const r of rows) cells(body.insertRow(), r.summary[1], 'td');
    table.replaceChildren(head, body);
  }

  // The downloads, named by what they hold: the program, the seeds kept, stopped or not.
  offer(name, runs, summary, notes, stopped) {
    if (runs.length === 0) return;
    const seeds = runs.length === 1 ? `seed${runs[0].seed}`
                                    : `seeds${runs[0].seed}-${runs[runs.length - 1].seed}`;
    const stem = `${name}-${seeds}${stopped ? '-stopped' : ''}`;
    const give = (link, blob, file) => {
      if (!blob) return;
      const url = URL.createObjectURL(blob);
      this.urls.push(url);
      link.href = url;
      link.download = file;
      link.hidden = false;
    };
    give($('ensemble-summary'), summary ? new Blob([summary], {type: 'text/csv'}) : null,
         stem + '-summary.csv');
    give($('ensemble-stats'), statisticsBlob(runs, notes), stem + '-stats.csv');
  }

  withdraw() {
    for (const url of this.urls) URL.revokeObjectURL(url);
    this.urls = [];
    $('ensemble-summary').hidden = $('ensemble-stats').hidden = true;
    this.result = null;
  }
}

// The view's elements: its fieldset of the form, and the section that shows the ensemble.
function build(formBox, viewBox) {
  formBox.innerHTML = `
    <fieldset id="ensemble">
      <legend>Ensemble</legend>
      <label class="field">Runs <input id="ensemble-runs" inputmode="numeric" autocomplete="off"
        value="16" aria-describedby="error-ensemble-runs">
        <span class="error" id="error-ensemble-runs" aria-live="polite"></span></label>
      <p class="note">seeds from the seed on, each run to the ticks, <span id="ensemble-jobs"></span></p>
      <div class="buttons">
        <button type="button" id="ensemble-start">Run ensemble</button>
        <button type="button" id="ensemble-stop" disabled>Stop ensemble</button>
      </div>
    </fieldset>`;
  viewBox.innerHTML = `
    <section id="ensemble-view" hidden aria-label="The ensemble">
      <h2>Ensemble <span id="ensemble-progress" aria-live="polite"></span></h2>
      <canvas id="ensemble-figure" style="width: 100%; height: 260px; display: block"
        aria-label="Each kind's median and 10-90 % band over the ticks"></canvas>
      <div class="buttons">
        <a id="ensemble-summary" class="button" hidden>Download the summary (CSV)</a>
        <a id="ensemble-stats" class="button" hidden>Download every run's statistics (CSV)</a>
      </div>
      <div style="overflow: auto; max-height: 24em"><table id="ensemble-table"></table></div>
    </section>`;
}
