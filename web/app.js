// The page: runs colony, colonyfix or forage, built for the browser, on the canvas with their own
// command line, watched as the native window with --controls is: pause, step, speed, stop, a
// click to inspect a point; beside the picture a live chart of the populations; going back to
// any kept tick, saving a run as a checkpoint file and going on with one; a link that holds the
// whole form. window.app is what the tests drive.
//
// One run, as the user sees it (a session), may be several program instances: going back ends
// the instance that runs and starts one from the checkpoint, and the run's rows, chart and
// checkpoints carry over. The modules: programs.js (loading and running instances), form.js
// (the form and its link), rows.js (the statistics rows), chart.js, checkpoints.js (rewind),
// ensemble_view.js (many seeds at once on Web Workers).
import {Chart, kKinds} from './chart.js';
import {EnsembleView} from './ensemble_view.js';
import {Checkpoints, programOf, spacingFor} from './checkpoints.js';
import {Form, kSpeeds} from './form.js';
import {instantiate, isProgram, kProgramNames, kPrograms, loadProgram, made, runInstance,
        supportsStats} from './programs.js';
import {Rows, StatsFollower} from './rows.js';

// Filled in by the build (web/CMakeLists.txt).
const kDriveC = '@COLONY_DRIVE_C@';
const kShippedParameters = [@COLONY_SHIPPED_PARAMETERS@];

const kParameterPath = kDriveC + '/apps/msoffice/access/antdata.dat';
const kSnapshotPath = '/out/screen.png';
const kStatsPath = '/out/stats.csv';
const kCheckpointPath = '/ck/run.ckpt';
const kResumePath = '/in/resume.ckpt';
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
  65: 'the file is no checkpoint of this program', 66: 'the checkpoint cannot be read',
  74: 'an output could not be written', 106: 'a bad number', 203: 'the heap is exhausted',
};
const kPalette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
// Room the chart takes beside the picture (CSS pixels); with less the chart goes below it.
const kChartRoom = 300, kGap = 12;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');

const form = new Form(kParameterNames, kShippedParameters, kParameterLines);
const rows = new Rows();
const chart = new Chart($('chart'), rows);
const checkpoints = new Checkpoints();

const app = window.app = {
  state: 'loading',  // loading, ready, running, ended
  program: 'colony',
  result: null,      // of the last run: {program, args, seed, code, steps, seconds, out, err}
  runs: 0,
  draws: 0,          // pictures the programs drew, all runs
  mod: null,         // the module instance of the current or last program
  status: null,      // the running program's {step, stepName, speed, paused}
  reading: false,    // the running program reads a line (forage's population, its closing line)
  session: null,     // the run on the page (see runSession)
  inspection: null,  // the last click's, as the program printed it
  saved: null,       // the last checkpoint file the page gave: {name, bytes}
  firstDrawMs: null,  // performance.now() of the first picture a program drew
  readyMs: null,
  chartMs: 0,        // the page's own time in following the rows and the chart, all runs
  chart, rows, checkpoints, form,
};

// ---- Small things.

function logLine(text, kind) {
  const line = document.createElement('div');
  if (kind) line.className = kind;
  line.textContent = text;
  const box = $('console');
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.append(line);
  if (atEnd) box.scrollTop = box.scrollHeight;
}

// The page's words and buttons change only when what they say does: a write, even of the same
// text, makes the browser lay the page out again, and a running program hands it a turn every
// frame.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}
function setDisabled(element, disabled) {
  if (element.disabled !== disabled) element.disabled = disabled;
}
// What the program told since the last frame is shown at the next (see frame()).
let shownDirty = true;
function showSoon() {
  shownDirty = true;
}

let downloadUrls = [];
function offerDownload(link, data, type, fileName) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], {type}));
  downloadUrls.push(url);
  link.href = url;
  link.download = fileName;
  link.hidden = false;
}
function withdrawDownloads() {
  for (const url of downloadUrls) URL.revokeObjectURL(url);
  downloadUrls = [];
  for (const id of ['save-png', 'save-csv', 'run-file']) $(id).hidden = true;
}

function drawSeed() {
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  return ((BigInt(words[0]) << 32n) | BigInt(words[1])).toString();
}

// The token rules of the parameter file, asked of a colony instance kept for it.
let checker = null;
async function tokenCheck() {
  checker ??= instantiate('colony', {print: () => {}, printErr: () => {}});
  const mod = await checker;
  return (text) => mod.ccall('WebTokenCheck', 'number', ['string'], [text]);
}

const stepsOf = (name) => kPrograms[name ?? 'colony'].steps;
const stepOf = (name) => kPrograms[name ?? 'colony'].step;

// ---- The program chooser.

function showProgram() {
  const name = form.program();
  app.program = name ?? app.program;
  $('parameters').hidden = !(name && kPrograms[name].parameters);
  $('limit-name').textContent = stepsOf(name) === 'ticks' ? 'Ticks' : 'Passes';
  $('chart-box').hidden = !chartWanted();
  form.setSpeedIndex(form.speedIndex);
  if (name) form.setError('program', '');
  $('hint').textContent = name === 'forage'
      ? 'Start, then type the population on the screen and press Enter; Space then pauses the ' +
        'ants, any other key stops them and Enter ends the program.'
      : 'Start: Space on the screen pauses, "." steps one tick, + and - change the speed, any ' +
        'other key ends the run. A click on the screen shows who stands there.';
  if (name) loadProgram(name).catch(() => {});
  fitScreen();
}

// ---- The picture's size: whole device pixels per pixel of the screen, so that every stroke is
// as wide as every other; below 640 device pixels of room it shrinks to fit, never scrolls.

function chartWanted() {
  const name = app.session?.program ?? form.program();
  return $('show-chart').checked && name !== 'forage';
}

function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  const room = $('views').clientWidth;
  const tall = Math.max(240, window.innerHeight - 48);
  const factor = (width) => Math.floor(Math.min(width * ratio / 640, tall * ratio / 480));
  // The chart goes beside the picture when that leaves the picture at least its own size, and
  // below it when the picture can be a whole step larger there.
  const besides = chartWanted() ? factor(room - kChartRoom - kGap) : 0, alone = factor(room);
  const whole = besides >= 1 && (640 * besides / ratio >= 640 || besides === alone) ? besides : alone;
  const width = whole >= 1 ? 640 * whole / ratio : Math.min(room, tall * 4 / 3);
  canvas.style.width = width + 'px';
  canvas.style.height = width * 3 / 4 + 'px';
  const beside = room - width - kGap >= kChartRoom;
  $('chart').style.height = (beside ? width * 3 / 4 : Math.min(width * 3 / 4, 260)) + 'px';
  chart.dirty = true;
}
window.addEventListener('resize', fitScreen);
new ResizeObserver(fitScreen).observe($('views'));
// A zoom changes the device-pixel ratio without always resizing the page.
(function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
      .addEventListener('change', () => { fitScreen(); watchRatio(); }, {once: true});
})();

// ---- What the page says of the run.

function setState(state) {
  app.state = state;
  showState();
  showControls();
}

function showState() {
  const s = app.status, session = app.session, name = session?.program ?? app.program;
  let text = app.state;
  if (app.state === 'running') {
    if (app.reading && !s && name === 'forage') {
      text = 'type the ant population on the screen, then Enter';
    } else if (app.reading) {
      text = 'the ants have stopped: Enter on the screen ends forage';
    } else if (s?.paused) {
      text = `paused at ${s.stepName} ${s.step.toLocaleString('en')}: Space or Resume goes on, ` +
             `"." or Step runs one ${s.stepName}, any other key on the screen ends the run`;
    } else {
      text = 'running: Space on the screen pauses, + and - change the speed, any other key ends ' +
             'the run';
    }
  } else if (app.state === 'ended' && app.result) {
    text = `ended after ${app.result.steps.toLocaleString('en')} ${stepsOf(name)}`;
  }
  if (session?.diedOut != null && app.state !== 'loading') {
    text += ` (the colony died out at tick ${session.diedOut.toLocaleString('en')}: nothing ` +
            'changes any more)';
  }
  setText($('state'), text);
}

function showControls() {
  const running = app.state === 'running', stepping = !!(running && !app.reading && app.status);
  const busy = running || !!app.ensembleRunning;
  setDisabled($('start'), busy || app.state === 'loading');
  setDisabled($('again'), busy || !app.result || !app.lastSeed);
  setDisabled($('open-run'), busy || app.state === 'loading');
  app.ensemble?.allow(!running && app.state !== 'loading');
  for (const r of document.querySelectorAll('input[name=program]')) setDisabled(r, running);
  setDisabled($('pause'), !stepping);
  setDisabled($('step'), !stepping);
  setText($('pause'), app.status?.paused ? 'Resume' : 'Pause');
  setDisabled($('stop'), !running);
  setDisabled($('save-run'), !(stepping || (app.state === 'ended' && !!app.session?.last)));
  showRewind();
}

function showRewind() {
  const session = app.session, slider = $('rewind');
  const ticks = session ? checkpoints.ticks().filter((t) => t !== null) : [];
  const now = app.status?.step ?? session?.lastStep ?? 0;
  const usable = session && ticks.length > 0 && ticks[0] < now && !app.reading &&
                 app.state !== 'loading' && !session.next;
  setDisabled(slider, !usable);
  if (!usable) {
    setText($('rewind-shown'), session ? 'nothing kept to go back to yet' : '');
    return;
  }
  if (rewindHeld) return;  // the user is choosing
  for (const [key, value] of [['min', ticks[0]], ['max', now], ['value', now]])
    if (slider[key] !== String(value)) slider[key] = String(value);
  setText($('rewind-shown'), `back to any of ${ticks.length} kept ${stepsOf(session.program)}` +
      ` (every ${checkpoints.spacing.toLocaleString('en')})`);
}

// The steps and their rate, each frame.
let rate = {t: 0, steps: 0};
function showSteps() {
  const steps = app.status?.step ?? 0, t = performance.now();
  setText($('steps'), steps.toLocaleString('en'));
  if (app.state !== 'running') return;
  // Over the last half second; over the first quarter to begin with.
  if (t - rate.t >= (rate.steps === 0 ? 250 : 500) || steps < rate.steps) {
    if (rate.t > 0 && steps >= rate.steps)
      setText($('rate'), Math.round((steps - rate.steps) * 1000 / (t - rate.t)).toLocaleString('en'));
    rate = {t, steps};
  }
}

const legend = kKinds.map(({key, colour}) => {
  const item = document.createElement('span');
  item.className = 'kind';
  item.style.color = colour;
  item.dataset.kind = key;
  $('legend').append(item);
  return {key, item};
});
// The counts change every frame at full speed; they are for reading, a few times a second.
let legendShown = 0;
function showLegend(now = false) {
  if (!now && performance.now() - legendShown < 250) return;
  legendShown = performance.now();
  const last = chart.last();
  for (const {key, item} of legend) setText(item, `${key} ${last ? last[key].toLocaleString('en') : ''}`);
}

// Each frame: the rows written since the last, the chart, the step count.
function frame() {
  requestAnimationFrame(frame);
  const t = performance.now();
  if (app.state === 'running') app.session?.follower?.pull();
  chart.update();
  if (chart.draw()) showLegend();
  // What following the rows and the chart take of the thread the programs run on.
  if (app.state === 'running') app.chartMs += performance.now() - t;
  showSteps();
  if (shownDirty) {
    shownDirty = false;
    showState();
    showControls();
  }
}

// ---- The inspector.

function showInspection(found) {
  app.inspection = found;
  const box = $('inspector');
  const head = document.createElement('p');
  head.textContent = `${stepOf(app.session?.program)} ${found.tick.toLocaleString('en')}, ` +
      `(${found.x}, ${found.y}): ` +
      (found.individuals.length === 0 ? 'nobody stands here'
                                      : `${found.individuals.length} standing here`);
  const parts = [head];
  if (found.individuals.length > 0) {
    const columns = Object.keys(found.individuals[0]);
    const table = document.createElement('table');
    const header = table.createTHead().insertRow();
    for (const c of columns) header.insertCell().textContent = c.replace(/_/g, ' ');
    const body = table.createTBody();
    for (const i of found.individuals) {
      const row = body.insertRow();
      for (const c of columns) {
        const v = i[c];
        row.insertCell().textContent = v === null ? '-' : typeof v === 'object' ? `(${v.x}, ${v.y})` : String(v);
      }
    }
    parts.push(table);
  }
  box.replaceChildren(...parts);
}

// ---- A run: one session, of one or more program instances.

// A new run on the page; `origin`: the step it starts from (null: not known yet, as for a
// file, whose run tells it).
function newSession(settings, origin = 0) {
  withdrawDownloads();
  rows.reset();
  chart.reset();
  const session = {...settings, next: null, last: null, diedOut: null, follower: null,
                   lastStep: null, saveWanted: false};
  checkpoints.start(origin, settings.resume ?? null, spacingFor(Number(settings.limit) || 0));
  app.session = session;
  app.status = null;
  app.inspection = null;
  $('inspector').replaceChildren();
  $('seed-used').textContent = settings.seed ?? 'from the file';
  $('steps-name').textContent = stepsOf(settings.program);
  $('exit-code').textContent = 'none yet';
  $('exit-meaning').textContent = '';
  $('chart-box').hidden = !chartWanted();
  fitScreen();
  return session;
}

// Runs the instances of `session` from `segment` ({bytes: a checkpoint to go on from, or null
// for the start; paused}) until one ends without being sent back; resolves with app.result.
async function runSession(session, segment) {
  setState('running');
  let ran;
  for (;;) {
    ran = await runSegment(session, segment);
    if (!session.next) break;
    segment = session.next;
    session.next = null;
    rows.truncate(segment.tick);
    checkpoints.dropAfter(segment.tick);
    if (session.diedOut !== null && session.diedOut > segment.tick) session.diedOut = null;
    logLine(`back to ${stepOf(session.program)} ${segment.tick.toLocaleString('en')}`, 'run');
  }
  return finishSession(session, ran);
}

async function runSegment(session, segment) {
  const name = session.program;
  const withStats = supportsStats(name);
  const args = segment.bytes ? ['--resume', kResumePath] : ['--seed', session.seed];
  args.push('--snapshot', kSnapshotPath, '--controls', '--checkpoint', kCheckpointPath,
            '--checkpoint-every', String(checkpoints.every));
  if (withStats) args.push('--stats', kStatsPath);
  if (session.limit) args.push('--ticks', session.limit);
  if (form.speed() !== 0) args.push('--speed', String(form.speed()));
  if (segment.paused) args.push('--paused');
  logLine(`${name} ${args.join(' ')}`, 'run');
  app.status = null;
  app.reading = false;
  rate = {t: 0, steps: 0};
  $('rate').textContent = '0';
  const out = [], err = [];
  let started = performance.now(), firstStep = null;
  const run = await runInstance(name, args, {
    canvas,
    onCanvasDraw: () => {
      app.draws++;
      if (app.firstDrawMs === null) app.firstDrawMs = performance.now();
    },
    onCanvasStatus: (status) => {
      if (app.status === null && segment.bytes && checkpoints.origin.tick === null)
        checkpoints.setOriginTick(status.step);
      app.status = status;
      firstStep ??= status.step;
      session.lastStep = status.step;
      if (app.speedWanted === status.speed) app.speedWanted = null;
      const index = kSpeeds.indexOf(status.speed);
      if (app.speedWanted == null && index >= 0 && index !== form.speedIndex) form.setSpeedIndex(index);
      showSoon();
    },
    onCanvasInspect: (json) => showInspection(JSON.parse(json)),
    onCanvasOutput: (path, step) => keepCheckpoint(session, path, step),
    onCanvasReading: (reading) => {
      app.reading = reading;
      showSoon();
    },
    print: (line) => { out.push(line); logLine(line); },
    printErr: (line) => { err.push(line); logLine(line, 'stderr'); },
  }, (mod) => {
    if (!segment.bytes && session.parameters !== null) {
      mod.FS.mkdirTree(kParameterPath.slice(0, kParameterPath.lastIndexOf('/')));
      mod.FS.writeFile(kParameterPath, session.parameters);
    }
    for (const dir of ['/out', '/ck', '/in']) mod.FS.mkdirTree(dir);
    if (segment.bytes) mod.FS.writeFile(kResumePath, segment.bytes);
    app.mod = mod;
    session.follower = withStats ? new StatsFollower(mod, kStatsPath, rows) : null;
    canvas.focus({preventScroll: true});
    started = performance.now();
  });
  session.follower?.pull();
  session.follower?.close();
  session.follower = null;
  return {run, args, out, err, withStats, firstStep, seconds: (performance.now() - started) / 1000};
}

// A checkpoint the running program wrote: kept for going back, and given as a file when asked.
function keepCheckpoint(session, path, step) {
  if (session.next || app.session !== session) return;  // an instance that is being replaced
  const bytes = app.mod.FS.readFile(path);
  checkpoints.add(step, bytes);
  session.last = {tick: step, bytes};
  if (session.saveWanted) {
    session.saveWanted = false;
    giveRunFile(session, session.last);
  }
  showSoon();
}

function giveRunFile(session, {tick, bytes}) {
  const name = `${session.program}-${session.seed ? 'seed' + session.seed + '-' : ''}${stepOf(session.program)}${tick}.ckpt`;
  app.saved = {name, bytes, tick};
  offerDownload($('run-file'), bytes, 'application/octet-stream', name);
  $('run-file').textContent = `Download the run at ${stepOf(session.program)} ${tick.toLocaleString('en')}`;
  $('run-file').click();
}

function finishSession(session, {run, args, out, err, withStats, firstStep, seconds}) {
  const mod = run.mod;
  const steps = app.status?.step ?? session.lastStep ?? 0;
  // A run opened from a colony's file says its seed in its statistics' header.
  if (!session.seed) session.seed = rows.header.match(/^# seed ([0-9]+)$/m)?.[1] ?? null;
  const result = app.result = {
    program: session.program, args, seed: session.seed, code: run.code, abort: run.abort ?? null,
    steps, seconds, out, err,
  };
  app.runs++;
  app.lastSeed = session.seed;
  app.lastProgram = session.program;
  $('seed-used').textContent = session.seed ?? 'from the file';
  $('steps').textContent = steps.toLocaleString('en');
  // The rate of the whole of the last program's run.
  if (seconds > 0 && firstStep !== null)
    $('rate').textContent = Math.round((steps - firstStep) / seconds).toLocaleString('en');
  if (run.code === null) {
    $('exit-code').textContent = 'none';
    $('exit-meaning').textContent = 'the program aborted: ' + run.abort;
    logLine('aborted: ' + run.abort, 'stderr');
  } else {
    $('exit-code').textContent = String(run.code);
    $('exit-meaning').textContent = kExitMeanings[run.code] ? '(' + kExitMeanings[run.code] + ')' : '';
    logLine(`${session.program} ended with exit code ${run.code}`, 'run');
  }
  if (run.code === kInvalidNumericFormat && session.parameters !== null) {
    // The field the program refused: the first whose value it cannot read.
    tokenCheck().then((check) => {
      const bad = form.fields.find((f) => check(f.input.value) === kToken.bad);
      if (bad) form.setError(bad.name, `${err[err.length - 1] ?? 'invalid numeric format'} (exit ${run.code})`);
    });
  }
  const stem = `${session.program}-${session.seed ? 'seed' + session.seed : 'resumed'}`;
  try {
    offerDownload($('save-png'), mod.FS.readFile(kSnapshotPath), 'image/png', stem + '.png');
  } catch (e) { /* no picture: the run ended before its screen was open */ }
  if (withStats && rows.header) offerDownload($('save-csv'), rows.blob(), 'text/csv', stem + '.csv');
  chart.update();
  showLegend(true);
  setState('ended');
  return result;
}

// ---- What the user does.

// Runs the chosen program (or `options.program`) with the form's settings; resolves with
// app.result, or null when the form refused (and says why, next to the field).
// The form's settings for a run of `program` (the chosen one by default) from `seed` (the
// form's by default; empty draws one): {program, seed, limit, parameters}, or null when the
// form refused (and says why, next to the field).
async function formSettings(options = {}) {
  form.clearErrors();
  const program = options.program ?? form.program();
  if (!isProgram(program)) {
    form.setError('program', `choose one of ${kProgramNames.join(', ')}`);
    return null;
  }
  const seed = options.seed ?? form.seed();
  const limit = form.limit();
  if (seed === null || limit === null) return null;
  if (kPrograms[program].parameters && !form.checkParameters(await tokenCheck(), kToken)) {
    logLine('not started: the form has a field to correct', 'stderr');
    return null;
  }
  return {program, seed: seed === '' ? drawSeed() : seed, limit,
          parameters: kPrograms[program].parameters ? form.parameterText() : null};
}

app.start = async function start(options = {}) {
  if (app.state === 'running') throw new Error('a run is on');
  $('hint').textContent = '';
  const settings = await formSettings(options);
  if (settings === null) return null;
  return runSession(newSession(settings), {bytes: null, tick: 0, paused: false});
};

// Goes on with the run of a checkpoint file (a native --checkpoint, or a page's "Save run"),
// to the form's step limit; resolves with app.result, or null when the file is refused.
app.openRun = async function openRun(bytes, fileName = 'the file') {
  if (app.state === 'running') throw new Error('a run is on');
  form.clearErrors();
  const name = programOf(bytes);
  if (!isProgram(name)) {
    $('hint').textContent = `${fileName} is no checkpoint of ${kProgramNames.join(', ')}.`;
    return null;
  }
  const limit = form.limit();
  if (limit === null) return null;
  form.setProgram(name);
  showProgram();
  const session = newSession({program: name, seed: null, limit, parameters: null, resume: bytes},
                             null);
  logLine(`going on with ${fileName}`, 'run');
  return runSession(session, {bytes, tick: null, paused: false});
};

// Goes back to the latest kept tick at or before `tick`; the run goes on from there (paused when
// it was paused or had ended). Resolves once the program of that tick has started.
app.rewind = function rewind(tick) {
  const session = app.session;
  if (!session || session.next) return;
  const point = checkpoints.at(tick);
  const paused = app.state !== 'running' || !!app.status?.paused;
  const segment = {bytes: point.bytes, tick: point.tick, paused};
  if (app.state === 'running') {
    session.next = segment;
    app.mod.canvasCloseInput();  // the instance ends at the end of its step; the session goes on
  } else {
    rows.truncate(point.tick);
    checkpoints.dropAfter(point.tick);
    if (session.diedOut !== null && session.diedOut > point.tick) session.diedOut = null;
    logLine(`back to ${stepOf(session.program)} ${point.tick.toLocaleString('en')}`, 'run');
    runSession(session, segment).catch((e) => logLine(String(e), 'stderr'));
  }
};

// A key as if typed on the screen (the buttons are the keys of the native window).
function press(...keys) {
  if (app.state !== 'running' || !app.mod?.canvasPress) return;
  for (const k of keys) app.mod.canvasPress(k);
  canvas.focus({preventScroll: true});
}

$('run-form').addEventListener('submit', (e) => {
  e.preventDefault();
  app.start().catch((error) => logLine(String(error), 'stderr'));
});
$('again').addEventListener('click', () => {
  if (!app.result || !app.lastSeed) return;
  form.setProgram(app.lastProgram);
  showProgram();
  app.start({program: app.lastProgram, seed: app.lastSeed})
      .catch((error) => logLine(String(error), 'stderr'));
});
for (const r of document.querySelectorAll('input[name=program]')) r.addEventListener('change', showProgram);
$('defaults').addEventListener('click', () => form.resetParameters());
$('pause').addEventListener('click', () => press(' '));
$('step').addEventListener('click', () => press('.'));
// The input ends as when a window is closed: the run ends, a line being read ends.
$('stop').addEventListener('click', () => app.mod?.canvasCloseInput?.());
// The speed is set as the keys set it: six '-' reach the slowest cap from anywhere, each '+'
// then one cap up.
$('speed').addEventListener('input', () => {
  if (app.state !== 'running') return;
  app.speedWanted = form.speed();
  press(...Array(kSpeeds.length - 1).fill('-'), ...Array(form.speedIndex).fill('+'));
});
let rewindHeld = false;
$('rewind').addEventListener('pointerdown', () => { rewindHeld = true; });
$('rewind').addEventListener('input', () => {
  rewindHeld = true;
  const to = checkpoints.at(Number($('rewind').value)).tick;
  $('rewind-shown').textContent = `back to ${stepOf(app.session?.program)} ${to.toLocaleString('en')}`;
});
$('rewind').addEventListener('change', () => {
  rewindHeld = false;
  app.rewind(Number($('rewind').value));
});
$('save-run').addEventListener('click', () => {
  const session = app.session;
  if (!session) return;
  if (app.state === 'running') {
    session.saveWanted = true;
    app.mod.canvasRequestSave();
  } else if (session.last) {
    giveRunFile(session, session.last);
  }
});
$('open-run').addEventListener('click', () => $('open-file').click());
$('open-file').addEventListener('change', async () => {
  const file = $('open-file').files[0];
  $('open-file').value = '';
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  app.openRun(bytes, file.name).catch((error) => logLine(String(error), 'stderr'));
});
$('copy-link').addEventListener('click', async () => {
  const sameRun = app.result && app.lastProgram === form.program() ? app.lastSeed ?? '' : '';
  const url = location.origin + location.pathname + '?' + form.toQuery(sameRun).toString();
  const link = $('link');
  link.value = url;
  link.hidden = false;
  link.select();
  try {
    await navigator.clipboard.writeText(url);
    $('link-said').textContent = 'copied';
  } catch (e) {
    $('link-said').textContent = 'select it and copy';
  }
});
$('show-chart').addEventListener('change', () => {
  chart.shown = $('show-chart').checked;
  $('chart-box').hidden = !chartWanted();
  fitScreen();
});
for (const r of document.querySelectorAll('input[name=chart-scale]')) {
  r.addEventListener('change', () => { chart.scale = r.value; chart.dirty = true; });
}
for (const r of document.querySelectorAll('input[name=chart-view]')) {
  r.addEventListener('change', () => { chart.view = r.value; chart.dirty = true; });
}
canvas.addEventListener('pointerdown', () => {
  if (app.state === 'running') return;
  $('inspector').textContent = 'A click on the screen shows who stands there while a run is on ' +
                               '(pause it to look closely).';
});
rows.onRow((i) => {
  const session = app.session;
  if (!session || session.diedOut !== null || rows.columns.alive[i] !== 0) return;
  session.diedOut = rows.columns.tick[i];
  logLine(`the colony died out at tick ${session.diedOut}: nothing changes any more; a key or ` +
          'Stop ends the run', 'stderr');
  showState();
});

// ---- Ensembles: the form's program, seed, ticks and parameters, many seeds at once.

app.ensemble = new EnsembleView({
  formBox: $('ensemble-form'), viewBox: $('ensemble-box'), settings: () => formSettings(),
  compiled: loadProgram, programs: kPrograms, parameterPath: kParameterPath, log: logLine,
  // One thing runs at a time: a single run waits for the ensemble, and the other way round.
  onState: (running) => {
    app.ensembleRunning = running;
    showControls();
  },
});

// For tests: a run of `name` with `args` in a fresh instance, outside the form.
app.runProgram = runInstance;
app.supportsStats = supportsStats;
Object.defineProperty(app, 'instances', {get: () => made.instances});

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

// ---- Opening the page: ?program=colonyfix&seed=1&ticks=20000&start=1 opens with those
// settings (and starts); what the form would refuse is shown refused and nothing starts.

async function open() {
  const query = new URLSearchParams(location.search);
  let refused = [], unknown = [];
  if ([...query.keys()].length > 0) {
    const check = [...query.keys()].some((k) => kParameterNames.includes(k)) ? await tokenCheck() : null;
    ({refused, unknown} = form.fromQuery(query, check, kToken));
  }
  showProgram();
  await loadProgram(form.program() ?? 'colony');
  app.readyMs = performance.now();
  setState('ready');
  const notes = [];
  if (unknown.length) notes.push(`The link's ${unknown.join(', ')} ${unknown.length > 1 ? 'are' : 'is'} no setting of this page and ${unknown.length > 1 ? 'were' : 'was'} left alone.`);
  if (refused.length) notes.push(`The link was not run: ${refused.join(', ')} ${refused.length > 1 ? 'are' : 'is'} refused (see next to ${refused.length > 1 ? 'them' : 'it'}).`);
  if (notes.length) $('hint').textContent = notes.join(' ');
  if (query.get('start') === '1' && refused.length === 0) $('start').click();
}

requestAnimationFrame(frame);
open().catch((error) => {
  logLine(String(error), 'stderr');
  $('state').textContent = 'cannot load the program: ' + error.message;
});
