// A worker of the page's ensembles (ensemble.js): runs seeds of one colony program, one at a
// time, each headless in a fresh instance of the program, as `--runs` runs each seed alone, and
// hands back the run's summary row, its statistics rows after a seed column, and the four
// kinds' counts per tick for the figure. A classic worker, as the programs' scripts are classic
// scripts that define their factory (importScripts).
//
// Messages in: {program: {name, factory, module, parameterPath, parameters, kinds (the four
// kinds' column names)}} once, with the
// program's compiled module (compiled once by the page); then {seed, ticks} per run.
// Out: {seed, code, summary: [header, row], columns (the statistics header), notes (its '#'
// lines), rows (bytes), counts (Int32Array, kind-major), err, seconds}, or {failed: message} when the program cannot
// be started at all.
'use strict';

let program = null;
const kStatsPath = '/out/stats.csv';

self.onmessage = (e) => {
  const m = e.data;
  if (m.program) {
    try {
      importScripts(m.program.name + '.js');
      program = m.program;
    } catch (error) {
      self.postMessage({failed: `cannot load ${m.program.name}.js: ${error.message}`});
    }
    return;
  }
  runSeed(m.seed, m.ticks).then((result) => {
    self.postMessage(result, [result.rows.buffer, result.counts.buffer]);
  }, (error) => {
    self.postMessage({failed: `seed ${m.seed}: ${error.message ?? error}`});
  });
};

// The instance loader the page uses too (a module, imported once).
const loader = import('./instance.js');

async function runSeed(seed, ticks) {
  const out = [], err = [];
  let errLine = '';
  const {runInstance} = await loader;
  let started = performance.now();
  const ran = await runInstance(self[program.factory], program.module,
      ['--headless', '--seed', String(seed), '--ticks', String(ticks), '--summary', '--stats',
       kStatsPath], {
        print: (line) => out.push(line),
        // Standard error as a device of characters, not the terminal the programs' default is,
        // as under --runs: no progress line.
        stderr: (c) => {
          if (c === null) return;
          if (c === 10) {
            err.push(errLine);
            errLine = '';
          } else {
            errLine += String.fromCharCode(c);
          }
        },
        stdin: () => null,  // no keys: a headless run reads the end of its input at once
      }, (mod) => {
        if (program.parameters !== null) {
          mod.FS.mkdirTree(program.parameterPath.slice(0, program.parameterPath.lastIndexOf('/')));
          mod.FS.writeFile(program.parameterPath, program.parameters);
        }
        mod.FS.mkdirTree('/out');
        started = performance.now();
      });
  const mod = ran.mod, code = ran.code;
  if (ran.abort != null) err.push('aborted: ' + ran.abort);
  if (errLine !== '') err.push(errLine);
  const seconds = (performance.now() - started) / 1000;
  let text = '';
  try {
    text = new TextDecoder().decode(mod.FS.readFile(kStatsPath));
  } catch (e) { /* no statistics: the run failed before it wrote any */ }
  const {columns, notes, rows, counts} = splitStats(text, seed, ticks);
  return {seed, code, summary: out.slice(-2), columns, notes, rows, counts, err, seconds};
}

// The statistics file's rows after a column of the seed, as bytes, and the counts of the four
// kinds per tick (kind-major: all the bugs' counts, then the cubs', ...; a tick not reached
// holds -1).
function splitStats(text, seed, ticks) {
  const kinds = program.kinds.length;
  const counts = new Int32Array(kinds * ticks).fill(-1);
  let at = [];  // the kinds' columns
  const lines = [];
  const prefix = seed + ',';
  let columns = null;  // the column names, which the page writes once for all runs
  const notes = [];    // the notes before them: the run's provenance
  for (const line of text.split('\n')) {
    if (line.startsWith('#') && columns === null) notes.push(line);
    if (line === '' || line.startsWith('#')) continue;
    if (columns === null) {
      columns = line;
      const names = line.split(',');
      at = program.kinds.map((k) => names.indexOf(k));
      continue;
    }
    lines.push(prefix + line);
    const fields = line.split(',');
    const tick = Number(fields[0]);
    if (tick >= 1 && tick <= ticks) {
      for (let k = 0; k < kinds; k++) counts[k * ticks + tick - 1] = Number(fields[at[k]]);
    }
  }
  const rows = new TextEncoder().encode(lines.length ? lines.join('\n') + '\n' : '');
  return {columns, notes, rows, counts};
}
