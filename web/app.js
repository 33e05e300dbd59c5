// The page: runs colony, colonyfix or forage, built for the browser, on the canvas with their own
// command line. Each run is a fresh instance of the program's module (compiled once), so every
// run starts from a clean program, as a new process does. window.app is what the tests drive.
'use strict';

// Filled in by the build (web/CMakeLists.txt).
const kDriveC = '@COLONY_DRIVE_C@';
const kShippedParameters = [@COLONY_SHIPPED_PARAMETERS@];

const kParameterPath = kDriveC + '/apps/msoffice/access/antdata.dat';
const kSnapshotPath = '/out/screen.png';
const kStatsPath = '/out/stats.csv';
const kPrograms = {
  colony: {factory: 'createColony', steps: 'ticks', parameters: true, stats: true},
  colonyfix: {factory: 'createColonyfix', steps: 'ticks', parameters: false, stats: true},
  forage: {factory: 'createForage', steps: 'passes', parameters: false, stats: false},
};
// The parameter file's eleven values, in file order, and the groups of its lines.
const kParameterNames = [
  'BugLifeSpan', 'CubLifeSpan', 'SlaveLifeSpan', 'HunterLifeSpan', 'SlaveMatureAge',
  'HunterMatureAge', 'SlaveGestation', 'HunterGestation', 'SlaveLitter', 'HunterLitter',
  'HunterSightRange',
];
const kParameterLines = [4, 4, 3];
// Answers of the programs' WebTokenCheck (web/web_tokens.cpp).
const kToken = {number: 0, none: 1, bad: 2, several: 3};
const kInvalidNumericFormat = 106;
const kExitMeanings = {
  0: 'the run ended normally', 1: 'the graphics screen could not be opened',
  2: 'the parameter file is missing', 3: 'a directory of the parameter file is missing',
  5: 'the parameter file cannot be opened', 64: 'a bad command line',
  74: 'the snapshot could not be written', 106: 'a bad number', 203: 'the heap is exhausted',
};
const kPalette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const query = new URLSearchParams(location.search);

const app = window.app = {
  state: 'loading',  // loading, ready, running, ended
  program: 'colony',
  result: null,      // of the last run: {program, args, seed, code, steps, seconds, out, err}
  runs: 0,
  draws: 0,          // pictures the programs drew, all runs
  mod: null,         // the module instance of the current or last run
  firstDrawMs: null,  // performance.now() of the first picture a program drew
  readyMs: null,
};

// ---- Loading: each program's script and compiled module, fetched once, on first need.

const loaded = {};
function loadProgram(name) {
  if (!loaded[name]) {
    const script = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = name + '.js';
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + s.src));
      document.head.appendChild(s);
    });
    // compileStreaming wants the server to say application/wasm; plain servers may not.
    const wasm = fetch(name + '.wasm').then((r) => {
      if (!r.ok) throw new Error(`cannot load ${name}.wasm: HTTP ${r.status}`);
      return (r.headers.get('Content-Type') || '').startsWith('application/wasm')
          ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then((b) => WebAssembly.compile(b));
    });
    loaded[name] = Promise.all([script, wasm]).then(([, module]) => module);
  }
  return loaded[name];
}

// A fresh instance of `name`, ready for callMain. `hooks` adds to the module's settings.
async function instantiate(name, hooks) {
  const module = await loadProgram(name);
  return window[kPrograms[name].factory]({
    noInitialRun: true,
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
      return {};
    },
    ...hooks,
  });
}

// Runs `args` in a fresh instance; resolves when the program has exited (or aborted).
async function runInstance(name, args, hooks, beforeMain) {
  let finish;
  const ended = new Promise((resolve) => { finish = resolve; });
  const mod = await instantiate(name, {
    ...hooks,
    onExit: (code) => finish({code}),
    onAbort: (what) => finish({code: null, abort: String(what)}),
  });
  if (beforeMain && beforeMain(mod) === false) return {mod, code: null, refused: true};
  try {
    mod.callMain(args);  // returns when the program first hands the page its turn
  } catch (e) {
    // A program that ends before it ever sleeps ends here, through ExitStatus.
    if (!(e && e.name === 'ExitStatus')) finish({code: null, abort: String(e)});
  }
  return {mod, ...(await ended)};
}

// Whether `name` takes --stats (its usage says so): asked once, of a throw-away instance.
const statsSupport = {};
function supportsStats(name) {
  if (!kPrograms[name].stats) return Promise.resolve(false);
  if (!(name in statsSupport)) {
    const lines = [];
    statsSupport[name] = runInstance(name, ['--help'], {print: (l) => lines.push(l),
                                                        printErr: () => {}})
        .then(() => lines.some((l) => /--stats\b/.test(l)));
  }
  return statsSupport[name];
}

// ---- The form.

const fields = kParameterNames.map((name, i) => {
  const label = document.createElement('label');
  label.className = 'field';
  label.textContent = name + ' ';
  const input = document.createElement('input');
  input.id = 'param-' + name;
  input.name = name;
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.value = kShippedParameters[i] ?? '';
  const error = document.createElement('span');
  error.className = 'error';
  error.id = 'error-' + name;
  error.setAttribute('aria-live', 'polite');
  input.setAttribute('aria-describedby', error.id);
  label.append(input, error);
  $('parameter-fields').append(label);
  return {name, input, error};
});

function setFieldError(field, text) {
  field.error.textContent = text;
  field.input.setAttribute('aria-invalid', text ? 'true' : 'false');
}

function clearFieldErrors() {
  for (const f of fields) setFieldError(f, '');
  $('hint').textContent = '';
}

$('defaults').addEventListener('click', () => {
  fields.forEach((f, i) => { f.input.value = kShippedParameters[i] ?? ''; });
  clearFieldErrors();
});

// The parameter file as the form has it: one value per field, in the shipped file's lines.
function parameterText() {
  const values = fields.map((f) => f.input.value.trim());
  const lines = [];
  let at = 0;
  for (const n of kParameterLines) {
    lines.push(values.slice(at, at + n).join(' '));
    at += n;
  }
  return lines.join('\n') + '\n';
}

// A whole number of 0 to 2^64 - 1 as the programs' --seed takes it, or null.
function parseSeed(text) {
  const t = text.trim();
  if (!/^[0-9]+$/.test(t)) return null;
  return BigInt(t) < 2n ** 64n ? BigInt(t).toString() : null;
}

function drawSeed() {
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  return ((BigInt(words[0]) << 32n) | BigInt(words[1])).toString();
}

function selectedProgram() {
  return document.querySelector('input[name=program]:checked').value;
}

function showProgram() {
  const name = selectedProgram();
  app.program = name;
  $('parameters').hidden = !kPrograms[name].parameters;
  $('limit-name').textContent = kPrograms[name].steps === 'ticks' ? 'Ticks' : 'Passes';
  $('hint').textContent = name === 'forage'
      ? 'Start, then type the population on the screen and press Enter; a key stops the ants, ' +
        'Enter then ends the program.'
      : 'Start, then any key on the screen ends the run.';
  clearFieldErrors();
  loadProgram(name).catch(() => {});
}

// ---- Console lines, status and outcome.

function logLine(text, kind) {
  const line = document.createElement('div');
  if (kind) line.className = kind;
  line.textContent = text;
  const box = $('console');
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.append(line);
  if (atEnd) box.scrollTop = box.scrollHeight;
}

let downloadUrls = [];
function offerDownload(link, data, type, fileName) {
  const url = URL.createObjectURL(new Blob([data], {type}));
  downloadUrls.push(url);
  link.href = url;
  link.download = fileName;
  link.hidden = false;
}

function setState(state) {
  app.state = state;
  $('state').textContent = state === 'running' ? 'running: a key on the screen ends it' : state;
  const running = state === 'running';
  $('start').disabled = running || state === 'loading';
  $('again').disabled = running || app.result === null;
  for (const r of document.querySelectorAll('input[name=program]')) r.disabled = running;
}

// Shows the steps and their rate each frame while `mod` runs; returns a function that stops it.
function watchSteps(mod, started) {
  let last = {t: started, steps: 0}, frame = 0;
  const show = () => {
    frame = requestAnimationFrame(show);
    const steps = mod.canvasSteps || 0, t = performance.now();
    $('steps').textContent = steps.toLocaleString('en');
    // Over the last half second; over the first quarter to begin with.
    if (t - last.t >= (last.steps === 0 ? 250 : 500)) {
      $('rate').textContent = Math.round((steps - last.steps) * 1000 / (t - last.t)).toLocaleString('en');
      last = {t, steps};
    }
  };
  frame = requestAnimationFrame(show);
  return () => cancelAnimationFrame(frame);
}

// ---- A run.

// Runs the selected program (or `options.program`) with the form's settings; resolves with
// app.result. `options.seed` overrides the seed field.
app.start = async function start(options = {}) {
  if (app.state === 'running') throw new Error('a run is on');
  const name = options.program ?? selectedProgram();
  const info = kPrograms[name];
  clearFieldErrors();
  for (const url of downloadUrls) URL.revokeObjectURL(url);
  downloadUrls = [];
  $('save-png').hidden = $('save-csv').hidden = true;

  let seed = options.seed ?? (($('seed').value.trim() === '') ? drawSeed() : parseSeed($('seed').value));
  if (seed === null) {
    $('hint').textContent = 'The seed is a whole number from 0 to 18446744073709551615, or empty.';
    return null;
  }
  const limitText = $('ticks').value.trim();
  if (limitText !== '' && !/^[1-9][0-9]{0,17}$/.test(limitText)) {
    $('hint').textContent = `${info.steps === 'ticks' ? 'Ticks' : 'Passes'} is a whole number ` +
        'from 1 on, or empty for a run until a key.';
    return null;
  }
  const withStats = await supportsStats(name);
  const args = ['--seed', seed, '--snapshot', kSnapshotPath];
  if (limitText !== '') args.push('--ticks', limitText);
  if (withStats) args.push('--stats', kStatsPath);

  setState('running');
  const out = [], err = [];
  let stopWatching = () => {};
  const started = {t: 0};
  logLine(`${name} ${args.join(' ')}`, 'run');
  $('seed-used').textContent = seed;
  $('steps-name').textContent = info.steps;
  $('steps').textContent = '0';
  $('rate').textContent = '0';
  $('exit-code').textContent = 'none yet';
  $('exit-meaning').textContent = '';
  let badField = null;
  const run = await runInstance(name, args, {
    canvas,
    // Room for the picture: the width of its column, the height of the window.
    canvasRoom: () => ({width: $('run').clientWidth, height: window.innerHeight - 100}),
    onCanvasDraw: () => {
      app.draws++;
      if (app.firstDrawMs === null) app.firstDrawMs = performance.now();
    },
    print: (line) => { out.push(line); logLine(line); },
    printErr: (line) => { err.push(line); logLine(line, 'stderr'); },
  }, (mod) => {
    if (info.parameters) {
      // Which field the program will refuse, by its own token rules; the program still runs,
      // so that what is shown is its own message and exit code.
      for (const f of fields) {
        const answer = mod.ccall('WebTokenCheck', 'number', ['string'], [f.input.value]);
        if (answer === kToken.none || answer === kToken.several) {
          setFieldError(f, answer === kToken.none ? 'a value is needed here'
                                                  : 'one value per field');
          badField = f;
          return false;
        }
        if (answer === kToken.bad && badField === null) badField = f;
      }
      mod.FS.mkdirTree(kParameterPath.slice(0, kParameterPath.lastIndexOf('/')));
      mod.FS.writeFile(kParameterPath, parameterText());
    }
    mod.FS.mkdirTree('/out');
    app.mod = mod;
    canvas.focus();
    started.t = performance.now();
    stopWatching = watchSteps(mod, started.t);
  });
  stopWatching();
  const seconds = (performance.now() - started.t) / 1000;
  if (run.refused) {
    logLine('not started: the form has a field to correct', 'stderr');
    setState(app.result ? 'ended' : 'ready');
    return null;
  }
  const mod = run.mod;
  // The back end counts the polls for a key, one per tick; the tick that reaches the limit ends
  // the run without one.
  let steps = mod.canvasSteps || 0;
  if (info.steps === 'ticks' && limitText !== '' && run.code === 0 && !mod.canvasKeyPressed &&
      steps === Number(limitText) - 1) {
    steps = Number(limitText);
  }
  const result = app.result = {
    program: name, args, seed, code: run.code, abort: run.abort ?? null, steps, seconds, out, err,
  };
  app.runs++;
  app.lastSeed = seed;
  app.lastProgram = name;
  $('steps').textContent = steps.toLocaleString('en');
  if (seconds > 0) $('rate').textContent = Math.round(steps / seconds).toLocaleString('en');
  if (run.code === null) {
    $('exit-code').textContent = 'none';
    $('exit-meaning').textContent = 'the program aborted: ' + run.abort;
    logLine('aborted: ' + run.abort, 'stderr');
  } else {
    $('exit-code').textContent = String(run.code);
    $('exit-meaning').textContent = kExitMeanings[run.code] ? '(' + kExitMeanings[run.code] + ')' : '';
    logLine(`${name} ended with exit code ${run.code}`, 'run');
  }
  if (run.code === kInvalidNumericFormat && badField) {
    setFieldError(badField, `${err[err.length - 1] ?? 'invalid numeric format'} (exit ${run.code})`);
  }
  const stem = `${name}-seed${seed}`;
  try {
    offerDownload($('save-png'), mod.FS.readFile(kSnapshotPath), 'image/png', stem + '.png');
  } catch (e) { /* no picture: the run ended before its screen was open */ }
  if (withStats) {
    try {
      offerDownload($('save-csv'), mod.FS.readFile(kStatsPath), 'text/csv', stem + '.csv');
    } catch (e) { /* no statistics were written */ }
  }
  setState('ended');
  return result;
};

// For tests: a run of `name` with `args` in a fresh instance, outside the form.
app.runProgram = runInstance;
app.supportsStats = supportsStats;

// The program's final screen as palette indices: what the canvas shows, mapped back.
app.canvasIndices = function canvasIndices() {
  const rgba = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
  const index = new Map(kPalette.map((rgb, i) => [rgb, i]));
  const out = new Uint8Array(640 * 480);
  for (let i = 0; i < out.length; i++) {
    const rgb = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    out[i] = index.get(rgb) ?? 255;
  }
  return out;
};

$('run-form').addEventListener('submit', (e) => {
  e.preventDefault();
  app.start().catch((error) => logLine(String(error), 'stderr'));
});
$('again').addEventListener('click', () => {
  if (!app.result) return;
  document.querySelector(`input[name=program][value=${app.lastProgram}]`).checked = true;
  showProgram();
  app.start({program: app.lastProgram, seed: app.lastSeed})
      .catch((error) => logLine(String(error), 'stderr'));
});
for (const r of document.querySelectorAll('input[name=program]')) {
  r.addEventListener('change', showProgram);
}

// ?program=colonyfix&seed=1&ticks=20000&start=1 opens with those settings (and starts).
if (query.has('program') && kPrograms[query.get('program')]) {
  document.querySelector(`input[name=program][value=${query.get('program')}]`).checked = true;
}
if (query.has('seed')) $('seed').value = query.get('seed');
if (query.has('ticks')) $('ticks').value = query.get('ticks');
showProgram();
loadProgram(app.program).then(() => {
  app.readyMs = performance.now();
  setState('ready');
  if (query.get('start') === '1') $('start').click();
  // The other programs load while the page waits for the user.
  for (const name of Object.keys(kPrograms)) loadProgram(name).catch(() => {});
}, (error) => {
  logLine(String(error), 'stderr');
  $('state').textContent = 'cannot load the program: ' + error.message;
});
