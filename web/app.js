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
// ensemble_view.js (many seeds at once on Web Workers), panes.js, panes_form.js, panes_view.js
// (side-by-side panes of one seed, each its own parameters, stepping together).
import {buildAbout} from './about.js';
import {Chart, kKinds} from './chart.js';
import {installEmbedApi} from './embed.js';
import {EnsembleView} from './ensemble_view.js';
import {Checkpoints, programOf, spacingFor} from './checkpoints.js';
import {kConstantsFrom, kExitMeanings, kIndividualColours, kInvalidNumericFormat, kPalette, kParameterLines, kParameterNames, kSpeeds,
        kToken} from './constants.js';
import {Form, parameterFileText, populationValue} from './form.js';
import {gifFrames} from './gif.js';
import {initialState, transition, view} from './state.js';
import {instantiate, isProgram, kProgramNames, kPrograms, loadProgram, made, runInstance,
        recordRun, runsInWorker, runWatched, supportsStats} from './programs.js';
import {PanesRun} from './panes.js';
import {PanesForm} from './panes_form.js';
import {kPaneNames, paneKey, panePopulationWrong, paneSummary} from './panes_rules.js';
import {PanesView} from './panes_view.js';
import {pickRadius, pixelsNear} from './pick.js';
import {Rows, StatsFollower} from './rows.js';

// Filled in by the build (web/CMakeLists.txt).
const kDriveC = '@COLONY_DRIVE_C@';
// The shipped file's values, one word each.
const kShippedParameters = '@COLONY_SHIPPED_PARAMETERS@'.split(' ');

const kParameterPath = kDriveC + '/apps/msoffice/access/antdata.dat';
const kSnapshotPath = '/out/screen.png';
const kStatsPath = '/out/stats.csv';
const kCheckpointPath = '/ck/run.ckpt';
const kResumePath = '/in/resume.ckpt';
const kRecordPath = '/out/recording.gif';
// A frame every this many steps, as natively (--record-every).
const kRecordEvery = 11;
// Room the chart takes beside the picture (CSS pixels); with less the chart goes below it.
const kChartRoom = 300, kGap = 12;
// Below this width (CSS pixels) the page is one column, the picture first (style.css).
const kNarrow = 700;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');

const form = new Form(kParameterNames, kShippedParameters, kParameterLines);
buildAbout($('about'), kShippedParameters);
// Side by side: the form's part of it (the colony's pane A's parameters are the file's fields,
// forage's pane A's population is the Population field).
const kPaneSettings = Object.freeze({
  colony: {names: kParameterNames, first: () => form.fields.map((f) => f.input.value.trim()),
           said: 'the parameter file',
           note: '2 to 4 panes run the colony with the one seed, stepping together, each with its own ' +
                 'parameters: A has the file\'s above, the others what their column changes (empty: A\'s).'},
  forage: {names: Object.freeze(['population']), first: () => [$('population').value.trim()],
           said: 'the Population field',
           note: '2 to 4 panes run forage with the one seed, stepping together, each with its own ' +
                 'population, typed at its prompt: A has the Population field\'s, the others their own (empty: A\'s).'},
});
// A program's side-by-side settings, or null (colonyfix; a name that is no program's, such as
// "constructor", which every object has).
const paneSettingsOf = (name) => (isProgram(name) ? kPaneSettings[name] ?? null : null);
const panesForm = new PanesForm(kPaneSettings.colony.names, kPaneSettings.colony.first);
$('parameter-fields').addEventListener('change', () => panesForm.refresh());
$('population').addEventListener('change', () => panesForm.refresh());
const rows = new Rows();
const chart = new Chart($('chart'), rows);
const checkpoints = new Checkpoints();
// The panes' pictures, legends and chart; their keys and clicks go to the run of panes.
const panesView = new PanesView({
  key: (e) => page.phase === 'running' && !!app.panes && app.panes.key(e, kSpeeds),
  inspect: (pane, x, y) => {
    if (page.phase === 'running' && app.panes) app.panes.inspect(pane, x, y);
    else if (page.phase === 'ended' && app.panes && !page.ensembleRunning) reopenPanes(pane, x, y);
  },
  colours: () => individualColours(),
});

// The page's state: one value, changed only by dispatch() (state.js), drawn by render().
let page = initialState();
// What goes with the run on the page but is no state of it: the running instance and the files
// it makes, kept bytes and requests between instances.
let live = null;

// Whether the page's words and chart are drawn at the next frame (see frame()), and when last.
let drawSoon = true, drawnAt = -Infinity;
function dispatch(event) {
  const was = page.run?.status;
  page = transition(page, event);
  shownDirty = true;
  if (!runningOn(was, event)) drawSoon = true;
  return page;
}

const app = window.app = {
  draws: 0,          // pictures the programs drew, all runs
  runs: 0,
  mod: null,         // the module instance of the current or last program
  inspection: null,  // the last click's, as the program printed it
  saved: null,       // the last checkpoint file the page gave: {name, bytes}
  firstDrawMs: null,  // performance.now() of the first picture a program drew
  readyMs: null,
  chartMs: 0,        // the page's own time in following the rows and the chart, all runs
  chart, rows, checkpoints, form, panesForm, panesView,
  panes: null,       // the run of side-by-side panes on the page or the last one (panes.js)
  get page() { return page; },
  get state() { return page.phase; },
  get program() { return page.program; },
  get status() { return page.run?.status ?? null; },
  get reading() { return !!page.run?.reading && page.phase === 'running'; },
  get result() { return page.result; },
  get session() { return page.run; },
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
// A button is never disabled while it has the focus: the browser would drop the focus to the
// page itself, and a keyboard user would lose their place (Enter on Start, Enter on Stop as the
// run ends). It says it is unavailable instead, takes no press, and is disabled once the focus
// has left it.
function setDisabled(element, disabled) {
  const held = disabled && element.tagName === 'BUTTON' && document.activeElement === element;
  if (element.disabled !== (disabled && !held)) element.disabled = disabled && !held;
  if (held) element.setAttribute('aria-disabled', 'true');
  else if (element.tagName === 'BUTTON' && element.hasAttribute('aria-disabled')) element.removeAttribute('aria-disabled');
}
document.addEventListener('click', (e) => {
  if (!e.target.closest?.('button[aria-disabled="true"]')) return;
  e.preventDefault();
  e.stopImmediatePropagation();
}, true);
document.addEventListener('focusout', () => { shownDirty = true; });
function setAttr(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}
// What changed since the last frame is drawn at the next (see frame()).
let shownDirty = true;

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
  for (const id of ['save-png', 'save-csv', 'run-file', 'chart-png', 'chart-svg', 'record-gif', 'record-webm',
                    'record-webm-file']) {
    $(id).hidden = true;
  }
  lastGif = null;
  $('record-said').textContent = '';
}

// The chart of the run that ended, as it is shown (its view and scale), as PNG and SVG files;
// drawn again when the view or the scale changes.
let chartStem = null;
function offerChart(stem = chartStem) {
  chartStem = stem;
  if (panesShown) {
    offerPanesChart(stem);
    return;
  }
  if (!stem || rows.count === 0) return;
  const title = `${stem}: ${chart.view === 'phase' ? 'prey against hunters' : 'the kinds over the ticks'}, ` +
                `${chart.scale} axis`;
  const suffix = `-chart-${chart.view}-${chart.scale}`;
  offerDownload($('chart-svg'), chart.svg(title), 'image/svg+xml', stem + suffix + '.svg');
  chart.png().then((blob) => {
    if (blob && chartStem === stem) offerDownload($('chart-png'), blob, 'image/png', stem + suffix + '.png');
  });
}

// The same of the panes' chart.
function offerPanesChart(stem) {
  const c = panesView.chart;
  if (!stem || c.buckets.every((b) => b.n === 0)) return;
  const title = `${stem}, ${c.buckets.length} panes: ${c.view === 'phase' ? 'prey against hunters' : 'the kinds over the ticks'}, ` +
                `${c.scale} axis`;
  const suffix = `-panes-chart-${c.view}-${c.scale}`;
  offerDownload($('chart-svg'), c.svg(title), 'image/svg+xml', stem + suffix + '.svg');
  c.png().then((blob) => {
    if (blob && chartStem === stem) offerDownload($('chart-png'), blob, 'image/png', stem + suffix + '.png');
  });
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
  if (page.phase !== 'running') dispatch({type: 'chosen', program: name ?? page.program});
  $('parameters').hidden = !(name && kPrograms[name].parameters);
  $('population-box').hidden = name !== 'forage';
  // Panes differ in their parameters or their population: colonyfix's would all be the same.
  const sides = paneSettingsOf(name);
  $('side-by-side').hidden = !sides;
  if (sides) {
    panesForm.use(sides.names, sides.first);
    $('panes-said').textContent = sides.note;
  }
  $('limit-name').textContent = stepsOf(name) === 'ticks' ? 'Ticks' : 'Passes';
  $('chart-box').hidden = !chartWanted();
  form.setSpeedIndex(form.speedIndex);
  if (name) form.setError('program', '');
  $('hint').textContent = name === 'forage'
      ? 'Start, then type the population on the screen and press Enter (or give it in the ' +
        'Population field first); Space then pauses the ants, any other key typed on the ' +
        'screen stops them and Enter ends the program.'
      : 'Start: Space on the screen pauses, "." steps one tick, + and - change the speed, any ' +
        'other key typed on the screen ends the run. A click or a tap on the screen shows who ' +
        'stands there.';
  if (name) loadProgram(name).catch(() => {});
  fitScreen();
}

// ---- The picture's size: whole device pixels per pixel of the screen, so that every stroke is
// as wide as every other; below 640 device pixels of room it shrinks to fit, never scrolls.

function chartWanted() {
  const name = page.run?.program ?? form.program();
  return $('show-chart').checked && name !== 'forage';
}

function fitScreen() {
  if (panesShown) {
    fitPanes();
    return;
  }
  const ratio = window.devicePixelRatio || 1;
  // (On a phone the views are no box of their own: the run's column is their room.)
  const room = window.innerWidth < kNarrow ? $('run').clientWidth : $('views').clientWidth;
  // The picture fits in the window below what is above it (the status line and the run's
  // buttons), so that a laptop's short window shows it whole.
  const top = $('screen-box').getBoundingClientRect().top + window.scrollY;
  const tall = Math.max(240, window.innerHeight - Math.min(top, 160) - 8);
  // A phone's narrow window: the picture at the full width, first, whole strokes or not.
  if (window.innerWidth < kNarrow) {
    const width = Math.min(room, tall * 4 / 3);
    canvas.style.width = width + 'px';
    canvas.style.height = width * 3 / 4 + 'px';
    $('chart').style.height = Math.min(width / 2, 200) + 'px';
    chart.dirty = true;
    return;
  }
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
// Side by side: two panes a row (three of three, one on a phone), each a whole number of device pixels per
// screen pixel where that fits, and the chart below them at the full width; on a laptop's short
// window the panes are made smaller so that they, their legends and the chart fit below what is
// above them (never below 240 CSS pixels wide).
const kPaneExtra = 92, kPanesChart = 220;
function fitPanes() {
  const ratio = window.devicePixelRatio || 1;
  const narrow = window.innerWidth < kNarrow;
  const room = narrow ? $('run').clientWidth : $('views').clientWidth;
  const count = app.panes?.count ?? 2;
  // (forage's panes have no chart below them.)
  const chartRoom = app.panes?.withStats === false ? 0 : kPanesChart;
  const columns = narrow ? 1 : count === 3 ? 3 : 2, rowsOfPanes = Math.ceil(count / columns);
  let each = Math.max(120, (room - kGap * (columns - 1)) / columns);
  if (!narrow) {
    const top = Math.min($('views').getBoundingClientRect().top + window.scrollY, 160);
    const tall = (window.innerHeight - top - chartRoom - kGap - rowsOfPanes * (kPaneExtra + kGap)) / rowsOfPanes;
    each = Math.max(240, Math.min(each, tall * 4 / 3));
  }
  const whole = Math.floor(each * ratio / 640);
  // (A phone's are at the full width, whole strokes or not, as its single picture is.)
  const width = whole >= 1 && !narrow ? 640 * whole / ratio : each;
  panesView.fit(width);
  // Four are two rows of two, never three and one.
  $('panes-box').style.maxWidth = narrow ? '' : `${Math.ceil(columns * width + (columns - 1) * kGap) + 1}px`;
  $('panes-chart').style.height = (narrow ? Math.min(room / 2, 200) : kPanesChart) + 'px';
  panesView.chart.dirty = true;
}

// Whether the page shows panes (a run of them is on, or was the last), not the single picture.
let panesShown = false;
function showPanes(on) {
  panesShown = on;
  $('screen-box').hidden = on;
  $('panes-box').hidden = !on;
  $('chart').hidden = on;
  $('legend').hidden = on;
  $('panes-chart').hidden = !on || app.panes?.withStats === false;
  $('views').classList.toggle('panes', on);
  if (!on) {
    panesView.clear();
    app.panes = null;
  }
  fitScreen();
}

window.addEventListener('resize', fitScreen);
new ResizeObserver(fitScreen).observe($('views'));
new ResizeObserver(fitScreen).observe($('run'));
// A zoom changes the device-pixel ratio without always resizing the page.
(function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
      .addEventListener('change', () => { fitScreen(); watchRatio(); }, {once: true});
})();

// ---- What the page says of the run: drawn from the state value alone, once a frame.

function render() {
  const run = page.run, name = run?.program ?? page.program;
  const ticks = run && run.panes === 1 ? checkpoints.ticks().filter((t) => t !== null) : [];
  const v = view(page, {steps: stepsOf(name), rewindTicks: ticks});
  setText($('state'), v.text);
  setDisabled($('start'), !v.start);
  setDisabled($('again'), !v.again);
  setDisabled($('open-run'), !v.openRun);
  app.ensemble?.allow(v.ensemble);
  for (const r of document.querySelectorAll('input[name=program]')) setDisabled(r, !v.programs);
  setDisabled($('pause'), !v.pause);
  setDisabled($('step'), !v.step);
  setText($('pause'), v.pauseLabel);
  setDisabled($('stop'), !v.stop);
  setDisabled($('save-run'), !v.saveRun);
  // The slider follows the run's speed (its keys change it too) unless the user just chose one.
  const index = kSpeeds.indexOf(v.speed);
  if (page.phase === 'running' && index >= 0 && index !== form.speedIndex) form.setSpeedIndex(index);
  renderRewind(v, ticks);
  // A run's recording can be made whatever the run is doing, but for one at a time and
  // not beside an ensemble; forage's needs its population from its field.
  setDisabled($('record'), !run || recording || page.ensembleRunning ||
                           (run.program === 'forage' && live?.population === ''));
  setDisabled($('record-webm'), recording);
}

function renderRewind(v, ticks) {
  const run = page.run, slider = $('rewind');
  // Never disabled while it has the focus: a keyboard user going back step by step keeps it.
  const focused = document.activeElement === slider;
  if (!focused) setDisabled(slider, !v.rewind);
  setAttr(slider, 'aria-disabled', v.rewind ? 'false' : 'true');
  if (!v.rewind) {
    setText($('rewind-shown'), run ? 'nothing kept to go back to yet' : '');
    return;
  }
  if (rewindHeld) return;  // the user is choosing
  const {min, max} = v.rewindRange;
  // A step of one: from the keyboard each arrow goes to the kept point before (or after) it.
  for (const [key, value] of [['min', min], ['max', max], ['value', max]]) {
    if (slider[key] !== String(value)) slider[key] = String(value);
  }
  const valueText = `${stepOf(run.program)} ${max.toLocaleString('en')}`;
  setAttr(slider, 'aria-valuetext', valueText);
  setText($('rewind-shown'), `back to any of ${ticks.length} kept ${stepsOf(run.program)}` +
      ` (every ${checkpoints.spacing.toLocaleString('en')})`);
}

// The steps and their rate, each frame. The count is grouped by hand, as toLocaleString('en')
// would: the browser's first use of it loads its locale data (50 ms on a busy machine), which
// would hold up the first picture.
let rate = {t: 0, steps: 0};
const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
function showSteps() {
  const steps = app.status?.step ?? 0, t = performance.now();
  setText($('steps'), grouped(steps));
  if (page.phase !== 'running') return;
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
// The counts change every frame at full speed; they are for reading, a few times a second, but
// the last ones always show: a paused run's legend is its row's.
let legendShown = 0, legendDirty = false;
function showLegend(now = false) {
  if (!now && performance.now() - legendShown < 250) return;
  legendShown = performance.now();
  legendDirty = false;
  const last = chart.last();
  for (const {key, item} of legend) setText(item, `${key} ${last ? last[key].toLocaleString('en') : ''}`);
  // The chart's text alternative: what it shows, in words.
  const run = page.run;
  setText($('chart-said'), last && run
      ? `${stepOf(run.program)} ${Number(last.tick ?? rows.lastTick() ?? 0).toLocaleString('en')}: ` +
        kKinds.map(({key}) => `${key} ${last[key].toLocaleString('en')}`).join(', ')
      : 'no rows yet');
}

// While a run goes on, its status, rows and step count change at every frame; the chart and
// the words are for reading, and drawn at the display's rate they take from the run the cores
// the browser draws with, so they are drawn about 12 times a second then, and at the next frame
// once anything but the running status changed (a pause, the end, a button).
const kRunningDrawMs = 80;
// Whether `event` only says that the run whose status was `was` goes on as it went.
function runningOn(was, event) {
  return event.type === 'status' && !!was && !was.paused && !event.status.paused &&
         was.speed === event.status.speed;
}

// Each frame: the rows written since the last, the chart, the step count, the page's words.
function frame() {
  requestAnimationFrame(frame);
  const t = performance.now();
  if (panesShown) {
    panesView.frame();
    panesView.drawChart();
  }
  if (page.phase === 'running' && !drawSoon && t - drawnAt < kRunningDrawMs) return;
  drawnAt = t;
  drawSoon = false;
  if (page.phase === 'running') live?.follower?.pull();
  chart.update();
  if (chart.draw()) legendDirty = true;
  if (legendDirty) showLegend();
  // What following the rows and the chart take of the thread the programs run on.
  if (page.phase === 'running') app.chartMs += performance.now() - t;
  showSteps();
  if (shownDirty) {
    shownDirty = false;
    render();
  }
}

// ---- The inspector.

// A click finds the individual nearest it (pick.js); the first one found there is followed
// while the run is paused or stepped, marked on the picture, and can be looked at after the run
// has ended too (the page goes back to its last tick, paused, to ask).
let follow = null;   // {id, kind, x, y, tick} of the individual followed
let probe = null;    // a search for it after a step: {tick, points (to ask, nearest first)}
let askAfterEnd = null;  // a point clicked after the run ended, asked once it is back

function individualColours() {
  return new Set(kIndividualColours[page.run?.program ?? page.program] ?? []);
}

function pick(x, y, pixels, pointerType, shownWidth) {
  const near = pixelsNear(pixels, 640, 480, x, y, pickRadius(pointerType, 640, shownWidth),
                          individualColours());
  return near[0] ?? null;
}

// The mark around the individual followed (or the point asked), over the picture.
function showMark(point) {
  const mark = $('mark');
  if (!point) {
    mark.hidden = true;
    return;
  }
  const scale = canvas.clientWidth / 640;
  mark.style.left = `${(point.x + 0.5) * scale}px`;
  mark.style.top = `${(point.y + 0.5) * scale}px`;
  mark.hidden = false;
}

function onInspection(found) {
  if (probe && probe.tick === found.tick) {
    const same = found.individuals.find((i) => i.id === follow.id && i.kind === follow.kind);
    if (!same && probe.points.length > 0) {
      const next = probe.points.shift();
      app.mod.canvasInspectAt(next.x, next.y);
      return;
    }
    probe = null;
    if (!same) {
      showInspection({...found, lost: follow});
      follow = null;
      showMark(null);
      return;
    }
  }
  if (found.individuals.length > 0) {
    const first = found.individuals[0];
    follow = {id: first.id, kind: first.kind, x: found.x, y: found.y, tick: found.tick};
  } else {
    follow = null;
  }
  showMark(found.individuals.length > 0 ? found : null);
  showInspection(found);
}

// After a step of a paused run: where the individual followed went (a step takes it a pixel or
// two), asked point by point, nearest first, until it is found.
function followOn(status) {
  if (!follow || probe || !status.paused || status.step === follow.tick || !app.mod?.canvasInspectAt) return;
  const pixels = app.mod.canvasPixels?.();
  const points = pixels ? pixelsNear(pixels, 640, 480, follow.x, follow.y, kFollowRadius, individualColours())
                        : [{x: follow.x, y: follow.y}];
  if (points.length === 0) points.push({x: follow.x, y: follow.y});
  probe = {tick: status.step, points: points.slice(1, kFollowAsks)};
  app.mod.canvasInspectAt(points[0].x, points[0].y);
}
const kFollowRadius = 6, kFollowAsks = 24;

// The same side by side: the individual inspected on a pane is ringed on that pane's picture and
// followed there, asked of that pane's program at each tick all panes stand at while paused.
let paneFollow = null;  // {pane (its index), id, kind, x, y, tick}
let paneProbe = null;   // {tick, points}

function onPaneInspection(i, found) {
  const name = kPaneNames[i];
  if (paneProbe && paneFollow?.pane === i && paneProbe.tick === found.tick) {
    const same = found.individuals.find((f) => f.id === paneFollow.id && f.kind === paneFollow.kind);
    if (!same && paneProbe.points.length > 0) {
      const next = paneProbe.points.shift();
      app.panes?.inspect(i, next.x, next.y);
      return;
    }
    paneProbe = null;
    if (!same) {
      showInspection({...found, lost: paneFollow}, name, null);
      paneFollow = null;
      panesView.showMark(i, null);
      return;
    }
  }
  const first = found.individuals[0];
  paneFollow = first ? {pane: i, id: first.id, kind: first.kind, x: found.x, y: found.y, tick: found.tick} : null;
  panesView.showMark(i, first ? found : null);
  showInspection(found, name, paneFollow);
}

function paneFollowOn({tick, paused}) {
  const run = app.panes;
  if (!paneFollow || paneProbe || !paused || tick === paneFollow.tick || !run) return;
  const pixels = run.panes[paneFollow.pane].pixels;
  const points = pixels ? pixelsNear(pixels, 640, 480, paneFollow.x, paneFollow.y, kFollowRadius, individualColours())
                        : [];
  if (points.length === 0) points.push({x: paneFollow.x, y: paneFollow.y});
  paneProbe = {tick, points: points.slice(1, kFollowAsks)};
  run.inspect(paneFollow.pane, points[0].x, points[0].y);
}

function showInspection(found, pane = null, followed = follow) {
  app.inspection = pane ? {...found, pane} : found;
  const box = $('inspector');
  const head = document.createElement('p');
  head.textContent = (pane ? `pane ${pane}, ` : '') + `${stepOf(page.run?.program)} ${found.tick.toLocaleString('en')}, ` +
      `(${found.x}, ${found.y}): ` +
      (found.lost ? `${found.lost.kind} ${found.lost.id} is no longer near where it was (it may have died)`
       : found.individuals.length === 0 ? 'nobody stands here'
       : `${found.individuals.length} standing here` +
         (followed ? `; ${followed.kind} ${followed.id} is followed while the run is paused or stepped` : ''));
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

// ---- A run: one run on the page, of one or more program instances.

// A new run on the page; `origin`: the step it starts from (null: not known yet, as for a
// file, whose run tells it).
function newRun(settings, origin = 0) {
  if (panesShown) showPanes(false);
  withdrawDownloads();
  chartStem = null;
  rows.reset();
  chart.reset();
  checkpoints.start(origin, settings.resume ?? null, spacingFor(Number(settings.limit) || 0));
  dispatch({type: 'started', program: settings.program, seed: settings.seed, limit: settings.limit,
            origin});
  live = {parameters: settings.parameters, population: settings.population ?? '',
          resumeName: settings.resumeName ?? null, next: null, last: null, follower: null,
          saveWanted: false, typed: false};
  app.inspection = null;
  follow = probe = askAfterEnd = null;
  showMark(null);
  $('inspector').replaceChildren();
  $('seed-used').textContent = settings.seed ?? 'from the file';
  $('steps-name').textContent = stepsOf(settings.program);
  $('exit-code').textContent = 'none yet';
  $('exit-meaning').textContent = '';
  $('chart-box').hidden = !chartWanted();
  fitScreen();
  // The picture may be scrolled away (on a phone the form is below it): Start brings it back.
  const shown = canvas.getBoundingClientRect();
  if (shown.top < 0 || shown.bottom > window.innerHeight) {
    window.scrollTo({top: Math.max(0, window.scrollY + shown.top - 8), behavior: 'instant'});
  }
}

// Going back to a kept point: what came after it is dropped, the run makes it again.
function backTo(segment) {
  rows.truncate(segment.tick);
  checkpoints.dropAfter(segment.tick);
  dispatch({type: 'wentBack', step: segment.tick});
  logLine(`back to ${stepOf(page.run.program)} ${segment.tick.toLocaleString('en')}`, 'run');
}

// Runs the instances of the run from `segment` ({bytes: a checkpoint to go on from, or null
// for the start; paused; limit: the step limit, '' none}) until one ends without being sent
// back; resolves with the result.
async function runAll(segment) {
  let ran;
  for (;;) {
    ran = await runSegment(segment);
    if (!live.next) break;
    segment = live.next;
    live.next = null;
    backTo(segment);
  }
  return finishRun(ran);
}

async function runSegment(segment) {
  const run = page.run, name = run.program;
  const withStats = supportsStats(name);
  const args = segment.bytes ? ['--resume', kResumePath] : ['--seed', run.seed];
  args.push('--snapshot', kSnapshotPath, '--controls', '--checkpoint', kCheckpointPath,
            '--checkpoint-every', String(checkpoints.every));
  if (withStats) args.push('--stats', kStatsPath);
  const limit = segment.limit ?? run.limit;
  // A run opened again at its last step has no steps left to its limit: it goes on until Stop.
  if (limit && !(segment.tick !== null && segment.tick >= Number(limit))) args.push('--ticks', limit);
  if (form.speed() !== 0) args.push('--speed', String(form.speed()));
  if (segment.paused) args.push('--paused');
  logLine(`${name} ${args.join(' ')}`, 'run');
  dispatch({type: 'instance'});
  rate = {t: 0, steps: 0};
  $('rate').textContent = '0';
  const out = [], err = [];
  let started = performance.now(), firstStep = null;
  const ran = await runWatched(name, args, {
    canvas,
    keepFiles: [kSnapshotPath],
    onCanvasDraw: () => {
      app.draws++;
      if (app.firstDrawMs === null) app.firstDrawMs = performance.now();
    },
    onCanvasStatus: (status) => {
      if (page.run.status === null && segment.bytes && checkpoints.origin.tick === null)
        checkpoints.setOriginTick(status.step);
      firstStep ??= status.step;
      dispatch({type: 'status', status});
      if (askAfterEnd && status.paused) {
        const at = askAfterEnd;
        askAfterEnd = null;
        app.mod.canvasInspectAt(at.x, at.y);
      }
      followOn(status);
    },
    onCanvasInspect: (json) => onInspection(JSON.parse(json)),
    onCanvasOutput: (path, step) => keepCheckpoint(path, step),
    onCanvasReading: (reading) => {
      dispatch({type: 'reading', reading});
      // forage's population from its field: typed on the screen as the user would type it.
      if (reading && !live.typed && live.population !== '' && page.run.status === null) {
        live.typed = true;
        for (const c of live.population) app.mod.canvasPress(c);
        app.mod.canvasPress('Enter');
      }
    },
    print: (line) => { out.push(line); logLine(line); },
    printErr: (line) => {
      const said = inUserTerms(line);
      err.push(line);
      logLine(said, 'stderr');
    },
  }, (mod) => {
    mod.canvasPick = pick;
    if (!segment.bytes && live.parameters !== null) {
      mod.FS.mkdirTree(kParameterPath.slice(0, kParameterPath.lastIndexOf('/')));
      mod.FS.writeFile(kParameterPath, live.parameters);
    }
    for (const dir of ['/out', '/ck', '/in']) mod.FS.mkdirTree(dir);
    if (segment.bytes) mod.FS.writeFile(kResumePath, segment.bytes);
    app.mod = mod;
    // A run in the worker has its rows followed there; on the page's thread they are read here.
    live.follower = !withStats ? null
        : mod.follow ? mod.follow(kStatsPath, rows) : new StatsFollower(mod, kStatsPath, rows);
    started = performance.now();
  });
  live.follower?.pull();
  live.follower?.close();
  live.follower = null;
  return {run: ran, args, out, err, withStats, firstStep, seconds: (performance.now() - started) / 1000};
}

// A program's line with the page's own paths put in the user's terms: the file opened is named
// as the user named it, drive C: as the program knows it.
function inUserTerms(line) {
  const said = line.split(kResumePath).join(live?.resumeName ?? 'the opened file');
  return said.split(kDriveC).map((part, i) => (i === 0 ? part : 'C:' + part.replace(
      /^[^ :,]*/, (p) => p.replace(/\//g, '\\')))).join('');
}

// A checkpoint the running program wrote: kept for going back, and given as a file when asked.
function keepCheckpoint(path, step) {
  if (!live || live.next) return;  // an instance that is being replaced
  const bytes = app.mod.FS.readFile(path);
  checkpoints.add(step, bytes);
  live.last = {tick: step, bytes};
  dispatch({type: 'kept', step});
  if (live.saveWanted) {
    live.saveWanted = false;
    giveRunFile(live.last);
  }
}

function giveRunFile({tick, bytes}) {
  const run = page.run;
  const name = `${run.program}-${run.seed ? 'seed' + run.seed + '-' : ''}${stepOf(run.program)}${tick}.ckpt`;
  app.saved = {name, bytes, tick};
  offerDownload($('run-file'), bytes, 'application/octet-stream', name);
  $('run-file').textContent = `Download the run at ${stepOf(run.program)} ${tick.toLocaleString('en')}`;
  $('run-file').click();
}

function finishRun({run: ran, args, out, err, withStats, firstStep, seconds}) {
  const run = page.run, mod = ran.mod;
  const steps = run.status?.step ?? run.lastStep ?? 0;
  // A run opened from a colony's file says its seed in its statistics' header.
  if (!run.seed) {
    const seed = rows.header.match(/^# seed ([0-9]+)$/m)?.[1] ?? null;
    if (seed) dispatch({type: 'seed', seed});
  }
  const seed = page.run.seed;
  const result = {
    program: run.program, args, seed, code: ran.code, abort: ran.abort ?? null, steps, seconds,
    out, err,
  };
  app.runs++;
  $('seed-used').textContent = seed ?? 'from the file';
  $('steps').textContent = steps.toLocaleString('en');
  // The rate of the whole of the last program's run.
  if (seconds > 0 && firstStep !== null)
    $('rate').textContent = Math.round((steps - firstStep) / seconds).toLocaleString('en');
  if (ran.code === null) {
    $('exit-code').textContent = 'none';
    $('exit-meaning').textContent = 'the program aborted: ' + ran.abort;
    logLine('aborted: ' + ran.abort, 'stderr');
  } else {
    $('exit-code').textContent = String(ran.code);
    const meaning = kExitMeanings[ran.code];
    const reason = ran.code !== 0 && err.length ? `: ${inUserTerms(err[err.length - 1])}` : '';
    $('exit-meaning').textContent = meaning ? `(${meaning}${reason})` : reason;
    logLine(`${run.program} ended with exit code ${ran.code}`, 'run');
  }
  if (ran.code === kInvalidNumericFormat && live.parameters !== null) {
    markBadNumber(inUserTerms(err[err.length - 1] ?? 'invalid numeric format'));
  } else if (ran.code === kInvalidNumericFormat && run.program === 'forage') {
    form.setError('population', 'forage could not read this as a whole number (exit 106)');
  }
  const stem = `${run.program}-${seed ? 'seed' + seed : 'resumed'}`;
  try {
    offerDownload($('save-png'), mod.FS.readFile(kSnapshotPath), 'image/png', stem + '.png');
  } catch (e) { /* no picture: the run ended before its screen was open */ }
  if (withStats && rows.header) {
    offerDownload($('save-csv'), statsBlob(run.program, stem), 'text/csv', stem + '.csv');
    offerChart(stem);
  }
  chart.update();
  showLegend(true);
  dispatch({type: 'ended', result});
  return page.result;
}

// The field the program refused with a bad number: the first whose value it cannot read, with
// what the program said of it.
function markBadNumber(said) {
  tokenCheck().then((check) => {
    const bad = form.fields.find((f) => check(f.input.value) === kToken.bad);
    if (bad) {
      form.setError(bad.name, `"${bad.input.value.trim()}" is not a number the colony reads: ` +
                    `${said} (exit ${kInvalidNumericFormat})`);
    }
  });
}

// The statistics file as the user gets it: its notes name the program and the files as the
// user has them, not the page's in-memory paths.
function statsBlob(program, stem) {
  const names = [[kSnapshotPath, stem + '.png'], [kStatsPath, stem + '.csv'],
                 [kCheckpointPath, `${program}.ckpt`], [kResumePath, live?.resumeName ?? 'resume.ckpt']];
  let header = rows.header.replace(/^# command \.\/this\.program/m, `# command ${program}`);
  for (const [from, to] of names) header = header.split(from).join(to);
  return rows.blob(header);
}

// ---- What the user does.

// The form's settings for a run of `program` (the chosen one by default) from `seed` (the
// form's by default; empty draws one): {program, seed, limit, parameters, population}, or null
// when the form refused (and says why, next to the field).
async function formSettings(options = {}) {
  form.clearErrors();
  const program = options.program ?? form.program();
  if (!isProgram(program)) {
    form.setError('program', `choose one of ${kProgramNames.join(', ')}`);
    return null;
  }
  const seed = options.seed ?? form.seed();
  const limit = form.limit();
  const population = program === 'forage' ? form.population() : '';
  if (seed === null || limit === null || population === null) return null;
  // Plain digits are one number by any token rules: only other text needs the program's own.
  const plain = form.fields.every((f) => /^[0-9]+$/.test(f.input.value));
  if (kPrograms[program].parameters && !plain && !form.checkParameters(await tokenCheck(), kToken)) {
    logLine('not started: the form has a field to correct', 'stderr');
    return null;
  }
  return {program, seed: seed === '' ? drawSeed() : seed, limit, population,
          parameters: kPrograms[program].parameters ? form.parameterText() : null};
}

// `options`: {program, seed} in the form's place, paused (the run waits at its first tick for
// Resume or Step).
app.start = async function start(options = {}) {
  if (page.phase === 'running') throw new Error('a run is on');
  $('hint').textContent = '';
  const settings = await formSettings(options);
  if (settings === null) return null;
  settings.paused = !!options.paused;
  if (paneSettingsOf(settings.program) && panesForm.count() > 1) return startPanes(settings);
  newRun(settings);
  return runAll({bytes: null, tick: 0, paused: settings.paused});
};

// A run of side-by-side panes: the form's seed and ticks, pane A with the parameter file's
// fields, each other pane with its own changes; all step together (panes.js). Resolves with
// the result (the panes' own under `panes`), or null when the form refused.
async function startPanes(settings) {
  const forage = settings.program === 'forage';
  let texts = null, populations = null;
  if (forage) {
    // Each pane's population is typed at its prompt by the page: pane A's must be given too.
    if (settings.population === '') {
      form.setError('population', 'side by side, each pane needs its population: pane A\'s is this field\'s');
      return null;
    }
    const wrongA = panePopulationWrong(settings.population);
    if (wrongA) {
      form.setError('population', `side by side, "${settings.population}" ${wrongA}`);
      return null;
    }
    if (!panesForm.check(panePopulationWrong)) return null;
  } else {
    const check = await tokenCheck();
    const bad = form.fields.find((f) => check(f.input.value) === kToken.bad);
    if (bad) form.setError(bad.name, `"${bad.input.value.trim()}" is not a number the colony reads`);
    const wrong = (v) => {
      const answer = check(v);
      return answer === kToken.number ? null
          : answer === kToken.several ? 'is more than one value' : 'is not a number the colony reads';
    };
    if (!panesForm.check(wrong) || bad) return null;
  }
  const values = panesForm.values();
  if (forage) populations = values.map((v) => populationValue(v[0]));
  else texts = values.map((v) => parameterFileText(v, kParameterLines));
  return runPanes({...settings, values, texts, populations});
}

// The run of panes of `settings` (startPanes's, with each pane's values and its parameter file
// text or population), from the start or, with `reopen` ({tick, resumes (each pane's checkpoint
// of that tick), rows (each pane's so far), ask: {pane, x, y} (the point to inspect there)}),
// opened again paused at the tick the last run of them ended at, until Stop.
async function runPanes(settings, reopen = null) {
  const {values, texts, populations} = settings;
  const forage = settings.program === 'forage', sides = paneSettingsOf(settings.program);
  const count = values.length, origin = reopen?.tick ?? 0, limit = reopen ? '' : settings.limit;
  withdrawDownloads();
  chartStem = null;
  rows.reset();
  chart.reset();
  checkpoints.start(origin, null, spacingFor(Number(limit) || 0));
  dispatch({type: 'started', program: settings.program, seed: settings.seed, limit, origin, panes: count});
  live = {parameters: texts?.[0] ?? null, population: populations?.[0] ?? '', resumeName: null, next: null,
          last: null, follower: null, saveWanted: false, typed: false};
  app.mod = null;
  app.inspection = null;
  follow = probe = askAfterEnd = paneFollow = paneProbe = null;
  showMark(null);
  $('inspector').replaceChildren();
  $('seed-used').textContent = settings.seed;
  $('steps-name').textContent = stepsOf(settings.program);
  $('exit-code').textContent = 'none yet';
  $('exit-meaning').textContent = '';
  let ask = reopen?.ask ?? null;
  const run = app.panes = new PanesRun({
    program: settings.program, seed: settings.seed, limit, speed: form.speed(),
    ...(forage ? {populations} : {parameters: texts, parameterPath: kParameterPath}),
    ...(reopen ? {resumes: reopen.resumes, rows: reopen.rows, origin, paused: true} : {paused: settings.paused}),
  }, {
    onSet: ({tick, paused, speed}) => {
      if (page.phase !== 'running' || app.panes !== run) return;
      dispatch({type: 'status', status: {step: tick, stepName: stepOf(settings.program), speed, paused}});
      if (ask && paused) {
        run.inspect(ask.pane, ask.x, ask.y);
        ask = null;
      }
      paneFollowOn({tick, paused});
    },
    onReading: (reading) => {
      if (page.phase === 'running' && app.panes === run) dispatch({type: 'reading', reading});
    },
    onSaved: (tick) => {
      panesView.saved(run, `${settings.program}-seed${settings.seed}`, offerDownload, stepOf(settings.program));
      logLine(`every pane's run saved at ${stepOf(settings.program)} ${tick.toLocaleString('en')}: under each pane`, 'run');
    },
    onInspect: (pane, found) => onPaneInspection(pane.index, found),
    print: (pane, line) => logLine(`${pane.name}: ${line}`),
    printErr: (pane, line) => logLine(`${pane.name}: ${inUserTerms(line)}`, 'stderr'),
  });
  dispatch({type: 'instance'});
  panesView.begin(run, values, sides.names, sides.said);
  showPanes(true);
  // Start brings the panes into view, with the run's buttons where they are above them (on a
  // phone the pictures come first).
  const shown = $(window.innerWidth < kNarrow ? 'panes-box' : 'status').getBoundingClientRect();
  if (shown.top < 0 || shown.top > window.innerHeight - 100) {
    window.scrollTo({top: Math.max(0, window.scrollY + shown.top - 8), behavior: 'instant'});
  }
  logLine(`${settings.program} ${run.args().join(' ')}: ${count} panes side by side, ` +
          (forage ? `A population ${populations[0]}; ` : '') +
          values.slice(1).map((v, i) => `${kPaneNames[i + 1]} ${paneSummary(v, values[0], sides.names)}`).join('; ') +
          (reopen ? `; opened again paused at ${stepOf(settings.program)} ${origin.toLocaleString('en')}, until Stop` : ''),
          'run');
  rate = {t: 0, steps: 0};
  $('rate').textContent = '0';
  const t0 = performance.now();
  const panes = await run.run();
  const seconds = (performance.now() - t0) / 1000;
  const steps = Math.max(...panes.map((p) => p.ended.steps));
  const codes = panes.map((p) => p.ended.code);
  const code = codes.every((c) => c === codes[0]) ? codes[0] : codes.find((c) => c !== 0) ?? null;
  app.runs++;
  $('steps').textContent = steps.toLocaleString('en');
  if (seconds > 0) $('rate').textContent = Math.round(steps / seconds).toLocaleString('en');
  $('exit-code').textContent = codes.every((c) => c === codes[0]) ? String(codes[0])
      : panes.map((p) => `${p.name} ${p.ended.code ?? 'none'}`).join(', ');
  const meaning = kExitMeanings[code];
  $('exit-meaning').textContent = meaning ? `(${meaning})` : '';
  for (const p of panes) {
    if (p.ended.code !== 0) {
      logLine(`${p.name}: ${settings.program} ended with exit code ${p.ended.code ?? 'none'}` +
              (p.ended.abort ? `: ${p.ended.abort}` : p.err.length ? `: ${inUserTerms(p.err[p.err.length - 1])}` : ''),
              'stderr');
    }
  }
  logLine(`${count} panes ended at ${stepOf(settings.program)} ${steps.toLocaleString('en')}`, 'run');
  const stem = `${settings.program}-seed${settings.seed}`;
  panesView.end(run, stem, (pane, name) => panesStatsBlob(settings.program, pane, name), offerDownload,
                kExitMeanings, stepOf(settings.program));
  if (!forage) offerChart(stem);
  const result = {
    program: settings.program, args: run.args(), seed: settings.seed, code, abort: null, steps, seconds,
    out: [], err: [],
    panes: panes.map((p) => ({name: p.name, code: p.ended.code, abort: p.ended.abort, steps: p.ended.steps,
                              parameters: p.parameters, population: p.population})),
  };
  lastPanes = {settings, run};
  dispatch({type: 'ended', result});
  return page.result;
}

// The last run of panes, which a click on a pane after its end opens again.
let lastPanes = null;

// A click on pane `pane` after the panes have ended: they open again paused at the tick they
// ended at (each from its checkpoint of it), and the point is asked there.
function reopenPanes(pane, x, y) {
  const last = lastPanes, ended = last?.run.panes ?? [];
  const tick = ended[0]?.saved?.tick;
  if (!last || last.run !== app.panes || !ended.every((p) => p.saved && p.saved.tick === tick)) {
    $('inspector').textContent = 'These panes cannot be opened again to ask who stands there: not every pane ' +
                                 'wrote its run at one tick.';
    return;
  }
  for (const p of ended) p.rows.truncate(tick);
  runPanes(last.settings, {tick, resumes: ended.map((p) => p.saved.bytes), rows: ended.map((p) => p.rows),
                           ask: {pane, x, y}}).catch((e) => logLine(String(e), 'stderr'));
}

// A pane's statistics as the user gets them, its notes naming the files as downloaded.
function panesStatsBlob(program, pane, stem) {
  let header = pane.rows.header.replace(/^# command \.\/this\.program/m, `# command ${program}`);
  for (const [from, to] of [['/out/screen.png', stem + '.png'], ['/out/stats.csv', stem + '.csv'],
                            ['/ck/run.ckpt', stem + '.ckpt']]) {
    header = header.split(from).join(to);
  }
  return pane.rows.blob(header);
}

// The step a checkpoint file stands at, asked of a headless instance of its program (a limit of
// one step is refused by any file past step 0, with the step it is at), or the program's reason
// for refusing the file: {step} or {code, reason}.
async function fileStep(name, bytes) {
  const err = [];
  const ran = await runInstance(name, ['--headless', '--resume', kResumePath, '--ticks', '1'], {
    print: () => {}, printErr: (line) => err.push(line),
  }, (mod) => {
    mod.FS.mkdirTree('/in');
    mod.FS.writeFile(kResumePath, bytes);
  });
  const at = err.join('\n').match(/the checkpoint is at [a-z]+ ([0-9]+) already/);
  if (at) return {step: Number(at[1])};
  if (ran.code === 0) return {step: 0};
  return {code: ran.code, reason: err[err.length - 1] ?? `exit ${ran.code}`};
}

// Goes on with the run of a checkpoint file (a native --checkpoint, or a page's "Save run"),
// to the form's step limit; a file at or past that limit opens paused at its step. Resolves
// with the result, or null when the file is refused (said under the form).
app.openRun = async function openRun(bytes, fileName = 'the file') {
  if (page.phase === 'running') throw new Error('a run is on');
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
  const at = await fileStep(name, bytes);
  if (at.step === undefined) {
    const reason = at.reason.split(kResumePath).join(fileName).replace(/^[a-z]+: /, '');
    $('hint').textContent = `${fileName} cannot be opened: ${reason} (exit ${at.code}).`;
    logLine(`not opened: ${reason}`, 'stderr');
    return null;
  }
  const past = limit !== '' && Number(limit) <= at.step;
  newRun({program: name, seed: null, limit: past ? '' : limit, parameters: null, resume: bytes,
          resumeName: fileName}, null);
  logLine(`going on with ${fileName}, at ${stepOf(name)} ${at.step.toLocaleString('en')}`, 'run');
  if (past) {
    $('hint').textContent = `${fileName} is at ${stepOf(name)} ${at.step.toLocaleString('en')}, ` +
        `at or past the form's ${stepsOf(name)} (${Number(limit).toLocaleString('en')}): it ` +
        'opens paused there, and goes on until Stop.';
  }
  return runAll({bytes, tick: null, paused: past});
};

// Goes back to the latest kept tick at or before `tick`; the run goes on from there (paused when
// it was paused or had ended). Resolves once the program of that tick has started.
app.rewind = function rewind(tick) {
  const run = page.run;
  if (!run || run.goingBack !== null || live?.next || page.ensembleRunning) return;
  const point = checkpoints.at(tick);
  const wasRunning = page.phase === 'running';
  const paused = !wasRunning || !!run.status?.paused;
  const segment = {bytes: point.bytes, tick: point.tick, paused};
  dispatch({type: 'goingBack', step: point.tick});
  if (wasRunning) {
    live.next = segment;
    app.mod.canvasCloseInput();  // the instance ends at the end of its step; the run goes on
  } else {
    backTo(segment);
    runAll(segment).catch((e) => logLine(String(e), 'stderr'));
  }
};

// The run as it ended, opened again paused at its last tick (to look at it more closely).
function reopen(segment) {
  dispatch({type: 'goingBack', step: segment.tick});
  backTo(segment);
  runAll(segment).catch((e) => logLine(String(e), 'stderr'));
}

// A key as if typed on the screen (the buttons are the keys of the native window). The focus
// stays where the user put it.
function press(...keys) {
  if (page.phase === 'running' && app.panes && page.run.panes > 1) {
    for (const k of keys) app.panes.key({key: k, repeat: false, ctrlKey: false, altKey: false, metaKey: false}, kSpeeds);
    return;
  }
  if (page.phase !== 'running' || !app.mod?.canvasPress) return;
  for (const k of keys) app.mod.canvasPress(k);
}

$('run-form').addEventListener('submit', (e) => {
  e.preventDefault();
  app.start().catch((error) => logLine(String(error), 'stderr'));
});
$('again').addEventListener('click', () => {
  const last = page.last;
  if (!page.result || !last) return;
  form.setProgram(last.program);
  showProgram();
  app.start({program: last.program, seed: last.seed})
      .catch((error) => logLine(String(error), 'stderr'));
});
for (const r of document.querySelectorAll('input[name=program]')) r.addEventListener('change', showProgram);
$('defaults').addEventListener('click', () => {
  form.resetParameters();
  panesForm.refresh();
});
$('pause').addEventListener('click', () => press(' '));
$('step').addEventListener('click', () => press('.'));
// The input ends as when a window is closed: the run ends, a line being read ends.
$('stop').addEventListener('click', () => {
  if (page.phase === 'running' && app.panes && page.run.panes > 1) app.panes.stop();
  else app.mod?.canvasCloseInput?.();
});
// The speed is asked of the run, which takes it at its next step.
$('speed').addEventListener('input', () => {
  if (page.phase === 'running' && app.panes && page.run.panes > 1) {
    dispatch({type: 'speed', speed: form.speed()});
    app.panes.setSpeed(form.speed());
    return;
  }
  if (page.phase !== 'running' || !app.mod?.canvasSetSpeed) return;
  dispatch({type: 'speed', speed: form.speed()});
  app.mod.canvasSetSpeed(form.speed());
});
let rewindHeld = false;
$('rewind').addEventListener('pointerdown', () => { rewindHeld = true; });
$('rewind').addEventListener('input', () => {
  if ($('rewind').getAttribute('aria-disabled') === 'true') return;
  rewindHeld = true;
  const to = checkpoints.at(Number($('rewind').value)).tick;
  const text = `${stepOf(page.run?.program)} ${to.toLocaleString('en')}`;
  $('rewind').setAttribute('aria-valuetext', text);
  $('rewind-shown').textContent = `back to ${text}`;
});
$('rewind').addEventListener('change', () => {
  rewindHeld = false;
  if ($('rewind').getAttribute('aria-disabled') === 'true') return;
  app.rewind(Number($('rewind').value));
});
$('save-run').addEventListener('click', () => {
  if (!page.run) return;
  if (page.phase === 'running' && app.panes && page.run.panes > 1) {
    app.panes.save();
    return;
  }
  if (page.phase === 'running') {
    live.saveWanted = true;
    app.mod.canvasRequestSave();
  } else if (live?.last) {
    giveRunFile(live.last);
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
  const sameRun = page.result && page.last?.program === form.program() ? page.last.seed : '';
  const query = form.toQuery(sameRun);
  if (paneSettingsOf(form.program())) panesForm.addToQuery(query);
  const url = location.origin + location.pathname + '?' + query.toString();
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
  r.addEventListener('change', () => {
    chart.scale = r.value;
    chart.dirty = true;
    if (page.phase === 'ended') offerChart();
  });
}
for (const r of document.querySelectorAll('input[name=chart-view]')) {
  r.addEventListener('change', () => {
    chart.view = r.value;
    chart.dirty = true;
    if (page.phase === 'ended') offerChart();
  });
}
// After the end of a run the program is gone: a click takes the run back to its last tick,
// paused, and asks there.
canvas.addEventListener('pointerdown', (e) => {
  if (page.phase === 'running' || e.button !== 0) return;
  const rect = canvas.getBoundingClientRect();
  const x = Math.floor((e.clientX - rect.left) * 640 / rect.width);
  const y = Math.floor((e.clientY - rect.top) * 480 / rect.height);
  if (page.phase !== 'ended' || !live?.last || !(rect.width > 0) || page.ensembleRunning) {
    $('inspector').textContent = 'A click on the screen shows who stands there while a run is on ' +
                                 '(pause it to look closely).';
    return;
  }
  const final = app.mod?.canvasFinal;
  askAfterEnd = (final && pick(x, y, final, e.pointerType, rect.width)) ?? {x, y};
  reopen({bytes: live.last.bytes, tick: live.last.tick, paused: true});
});
rows.onRow((i) => {
  const run = page.run;
  if (!run || run.diedOut !== null || rows.columns.alive[i] !== 0) return;
  dispatch({type: 'diedOut', step: rows.columns.tick[i]});
  logLine(`the colony died out at tick ${page.run.diedOut}: nothing changes any more; a key or ` +
          'Stop ends the run', 'stderr');
});

// ---- Ensembles: the form's program, seed, ticks and parameters, many seeds at once.

app.ensemble = new EnsembleView({
  formBox: $('ensemble-form'), viewBox: $('ensemble-box'), settings: () => formSettings(),
  compiled: loadProgram, programs: kPrograms, parameterPath: kParameterPath,
  log: (text, kind) => logLine(inUserTerms(text), kind),
  // One thing runs at a time: a single run waits for the ensemble, and the other way round.
  onState: (running) => dispatch({type: 'ensemble', running}),
  onEnded: (result) => {
    const failed = result.runs.find((r) => r.code === kInvalidNumericFormat);
    if (failed && kPrograms[result.program].parameters) {
      markBadNumber(inUserTerms(failed.err[failed.err.length - 1] ?? 'invalid numeric format'));
    }
  },
});

// Embedded in another page, that page drives this one with postMessage (embed.js).
installEmbedApi({app, form, rows, pull: () => live?.follower?.pull(), check: tokenCheck, kToken,
                 ensemble: app.ensemble});

// For tests: a run of `name` with `args` in a fresh instance, outside the form.
app.runProgram = runInstance;
app.runsInWorker = runsInWorker;  // whether watched runs go on in a worker (run_thread.js)
app.constantsFrom = kConstantsFrom;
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

// ---- Recording: steps A to B of the run on the page as an animated GIF, the frames of the
// native --record, made by a headless instance of the program of its own from the kept point at
// or before A (the start, a checkpoint kept for going back, or the file the run was opened
// from), so that the run on the page goes on undisturbed.

let recording = false;

// Records the run's steps `from` to `to`; resolves with {name, bytes, frames, from (the kept
// point it started from), to}, or null when refused (said next to the button).
app.record = async function record({from = 0, to, every = kRecordEvery} = {}) {
  const run = page.run, said = $('record-said');
  if (!run || recording) return null;
  if (run.panes > 1 && app.panes) return recordPanes({from, to, every});
  const name = run.program, step = stepOf(name), steps = stepsOf(name);
  if (!(Number.isInteger(to) && to > 0) || !(Number.isInteger(from) && from >= 0) || from >= to) {
    said.textContent = `give a first ${step} and a later last one`;
    return null;
  }
  const start = checkpoints.at(from);
  if (start.tick === null || start.tick >= to) {
    said.textContent = `nothing is kept at or before ${step} ${from.toLocaleString('en')} to record from`;
    return null;
  }
  const bytes = start.bytes;
  const args = ['--headless', ...(bytes ? ['--resume', kResumePath] : ['--seed', run.seed]), '--ticks', String(to),
                '--record', kRecordPath, '--record-every', String(every)];
  const files = [];
  if (bytes) files.push([kResumePath, bytes]);
  else if (live.parameters !== null) files.push([kParameterPath, live.parameters]);
  const job = {args, dirs: ['/out', '/in', kParameterPath.slice(0, kParameterPath.lastIndexOf('/'))], files};
  if (name === 'forage') job.input = `${live.population}\n`;
  recording = true;
  render();
  $('record-gif').hidden = true;
  said.textContent = `recording ${steps} ${start.tick.toLocaleString('en')} to ${to.toLocaleString('en')}...`;
  try {
    const got = await recordRun(name, job, (frames) => {
      said.textContent = `recording: ${frames.toLocaleString('en')} frames`;
    });
    if (!got.gif || got.code !== 0) {
      const why = got.abort ?? inUserTerms(got.err[got.err.length - 1] ?? `exit ${got.code}`);
      said.textContent = `not recorded: ${why}`;
      return null;
    }
    const file = `${name}-${run.seed ? 'seed' + run.seed + '-' : ''}${steps}${start.tick}-${to}.gif`;
    offerDownload($('record-gif'), got.gif, 'image/gif', file);
    $('record-gif').textContent = `Download the GIF (${got.frames.toLocaleString('en')} frames)`;
    said.textContent = `${steps} ${start.tick.toLocaleString('en')} to ${to.toLocaleString('en')}: ` +
                       `${got.frames.toLocaleString('en')} frames, ${Math.ceil(got.gif.length / 1024).toLocaleString('en')} KB`;
    lastGif = {name: file, bytes: got.gif, frames: got.frames};
    $('record-webm').hidden = webmType() === null;
    return {name: file, bytes: got.gif, frames: got.frames, from: start.tick, to};
  } finally {
    recording = false;
    render();
  }
};

// Side by side: every pane's recording of ticks `from` to `to`, one after the other, each as
// the single run's is (its frames those of the native --record with the pane's parameters or
// population), from the pane's saved run when that is at or before `from` (Save run, or its
// end), else from the start; each GIF is offered under its pane. Resolves with {panes: [{pane,
// name, bytes, frames, from, to}]}, or null when refused or failed (said why).
async function recordPanes({from, to, every}) {
  const run = page.run, said = $('record-said'), panes = app.panes;
  const name = run.program, step = stepOf(name), steps = stepsOf(name);
  if (!(Number.isInteger(to) && to > 0) || !(Number.isInteger(from) && from >= 0) || from >= to) {
    said.textContent = `give a first ${step} and a later last one`;
    return null;
  }
  recording = true;
  render();
  $('record-gif').hidden = true;
  $('record-webm').hidden = true;
  const made = [];
  try {
    for (const pane of panes.panes) {
      const start = pane.saved && pane.saved.tick <= from ? pane.saved : null;
      const args = ['--headless', ...(start ? ['--resume', kResumePath] : ['--seed', run.seed]), '--ticks', String(to),
                    '--record', kRecordPath, '--record-every', String(every)];
      const files = start ? [[kResumePath, start.bytes]] : pane.parameters !== null ? [[kParameterPath, pane.parameters]] : [];
      const job = {args, dirs: ['/out', '/in', kParameterPath.slice(0, kParameterPath.lastIndexOf('/'))], files};
      if (name === 'forage' && !start) job.input = `${pane.population}\n`;
      const first = start?.tick ?? 0;
      said.textContent = `recording pane ${pane.name}, ${steps} ${first.toLocaleString('en')} to ${to.toLocaleString('en')}...`;
      const got = await recordRun(name, job, (frames) => {
        said.textContent = `recording pane ${pane.name}: ${frames.toLocaleString('en')} frames`;
      });
      if (!got.gif || got.code !== 0) {
        const why = got.abort ?? inUserTerms(got.err[got.err.length - 1] ?? `exit ${got.code}`);
        said.textContent = `not recorded: pane ${pane.name}: ${why}`;
        return null;
      }
      made.push({pane: pane.name, name: `${name}-seed${run.seed}-${pane.name}-${steps}${first}-${to}.gif`,
                 bytes: got.gif, frames: got.frames, from: first, to});
    }
    panesView.recorded(made, offerDownload);
    said.textContent = `${made.length} panes recorded: ` +
        made.map((m) => `${m.pane} ${steps} ${m.from.toLocaleString('en')} to ${m.to.toLocaleString('en')}, ` +
                        `${m.frames.toLocaleString('en')} frames`).join('; ') + ' (under each pane)';
    return {panes: made};
  } finally {
    recording = false;
    render();
  }
}

// The last recording, which "Make WebM" makes a video of.
let lastGif = null;

// What the browser's MediaRecorder writes WebM as here, or null when it cannot.
function webmType() {
  if (typeof MediaRecorder !== 'function' || !HTMLCanvasElement.prototype.captureStream) return null;
  return ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
      .find((t) => MediaRecorder.isTypeSupported(t)) ?? null;
}

// The last recording's frames as WebM, by the browser's own encoder: drawn one by one at the
// recording's 30 a second on a canvas of its own, which the encoder takes as they are drawn. A
// lossy video, taking as long as it plays; the GIF is the exact one. Resolves with {name, bytes,
// frames}, or null where the browser cannot encode WebM.
app.webm = async function webm() {
  const type = webmType(), gif = lastGif, said = $('record-said');
  if (!type || !gif || recording) return null;
  recording = true;
  render();
  try {
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 480;
    const context = canvas.getContext('2d', {alpha: false});
    const image = context.createImageData(640, 480), rgba = new Uint32Array(image.data.buffer);
    const stream = canvas.captureStream(0), track = stream.getVideoTracks()[0];
    const recorder = new MediaRecorder(stream, {mimeType: type});
    const parts = [];
    recorder.ondataavailable = (e) => { if (e.data.size > 0) parts.push(e.data); };
    const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
    recorder.start();
    let shown = 0, at = performance.now();
    for (const frame of gifFrames(gif.bytes)) {
      const rgb = frame.rgb;
      for (let i = 0; i < rgb.length; i++) {
        const c = rgb[i];
        rgba[i] = (0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)) >>> 0;
      }
      context.putImageData(image, 0, 0);
      track.requestFrame();
      shown++;
      if (shown % 30 === 0) said.textContent = `making the WebM: ${shown.toLocaleString('en')} of ${gif.frames.toLocaleString('en')} frames`;
      at += frame.delay * 10;
      await new Promise((resolve) => setTimeout(resolve, Math.max(0, at - performance.now())));
    }
    recorder.stop();
    await stopped;
    track.stop();
    const blob = new Blob(parts, {type: 'video/webm'});
    const name = gif.name.replace(/\.gif$/, '.webm');
    offerDownload($('record-webm-file'), blob, 'video/webm', name);
    said.textContent = `${name}: ${shown.toLocaleString('en')} frames, ${Math.ceil(blob.size / 1024).toLocaleString('en')} KB`;
    return {name, bytes: new Uint8Array(await blob.arrayBuffer()), frames: shown};
  } finally {
    recording = false;
    render();
  }
};
$('record-webm').addEventListener('click', () => app.webm().catch((error) => logLine(String(error), 'stderr')));

$('record').addEventListener('click', () => {
  const number = (id) => {
    const text = $(id).value.trim();
    return /^[0-9]+$/.test(text) ? Number(text) : NaN;
  };
  const to = $('record-to').value.trim() === '' ? (app.status?.step ?? page.run?.lastStep ?? 0) : number('record-to');
  app.record({from: number('record-from'), to}).catch((error) => logLine(String(error), 'stderr'));
});

// ---- Opening the page: ?program=colonyfix&seed=1&ticks=20000&start=1 opens with those
// settings (and starts); what the form would refuse is shown refused and nothing starts.

async function open() {
  const query = new URLSearchParams(location.search);
  let refused = [], unknown = [];
  if ([...query.keys()].length > 0) {
    const check = [...query.keys()].some((k) => kParameterNames.includes(k) || paneKey(k, kParameterNames))
        ? await tokenCheck() : null;
    // The panes' keys are the side-by-side part's (the link's program's); one-pane links have none.
    const sides = paneSettingsOf(query.get('program')) ?? kPaneSettings.colony;
    panesForm.use(sides.names, sides.first);
    const wrong = sides === kPaneSettings.forage ? panePopulationWrong
        : check && ((v) => (check(v) === kToken.number ? null : 'is not one number the colony reads'));
    const panes = panesForm.fromQuery(query, wrong);
    ({refused, unknown} = form.fromQuery(panes.rest, check, kToken));
    refused.push(...panes.refused);
    panesForm.refresh();
  }
  showProgram();
  await loadProgram(form.program() ?? 'colony');
  app.readyMs = performance.now();
  dispatch({type: 'loaded'});
  const notes = [];
  if (unknown.length) notes.push(`The link's ${unknown.join(', ')} ${unknown.length > 1 ? 'are' : 'is'} no setting of this page and ${unknown.length > 1 ? 'were' : 'was'} left alone.`);
  if (refused.length) notes.push(`The link was not run: ${refused.join(', ')} ${refused.length > 1 ? 'are' : 'is'} refused (see next to ${refused.length > 1 ? 'them' : 'it'}).`);
  if (notes.length) $('hint').textContent = notes.join(' ');
  // Start is clicked as the user would: drawn enabled first, not at the next frame.
  render();
  if (query.get('start') === '1' && refused.length === 0) $('start').click();
}

requestAnimationFrame(frame);
open().catch((error) => {
  logLine(String(error), 'stderr');
  $('state').textContent = 'cannot load the program: ' + error.message;
});
