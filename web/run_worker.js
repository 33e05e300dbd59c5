// The worker a watched run goes on in (run_thread.js is its page half): one program instance at
// a time, a fresh one per run as on the page, so that the simulation has a thread of its own and
// the page's thread is left to the controls, the chart and the rows. It has no canvas: each
// picture is handed to the page as a copy of its palette indices when the page asks for one, and
// the page sends on what the user does. A classic worker, as the programs' scripts are classic
// scripts that define their factory (importScripts).
//
// Its name (the Worker's option) is the program whose script it loads as it starts.
// Messages in: {preload: name} (its script, loaded ahead of its first run); {prepare: {name,
// factory, module}} (a fresh instance made ahead of its next run, and again after each run of
// it: a run, and a run going back, do not wait for one); {run: {name, factory, module, args, dirs, files: [[path, bytes]], stats (the
// --stats path or null), keep (paths handed back at the end)}}; {call: name, args} (one of the
// module's canvas calls: canvasPress, canvasCloseInput, canvasSetSpeed, canvasInspectAt,
// canvasRequestSave); {frame: true} (the page is ready for a picture).
// Out, each message a list of these in order ({batch: [...]}): {ready: true} (after every
// {frame}), {frame: Uint8Array}, {stats: text} (the statistics written since the last), {hook:
// name, args, pixels (with a paused status)}, {print: line}, {printErr: line}, {output: path,
// step, bytes}, {ended: {code, abort, final, files}}.
//
// A running run's status changes at every turn of the worker (about every 15 ms); it is told at
// the page's frames, with the rows written by then and the picture, in one message: the first
// status, a paused one and whatever else the run tells (an inspection, a checkpoint, its end)
// go at once, after the status and the rows that came before them.
'use strict';

const scripts = new Set();
// The modules that rows.js imports are asked for with it, not one level of imports after the
// other: the worker takes the browser's answers to them before any message of the page's.
const loader = Promise.all([import('./instance.js'), import('./rows.js'), import('./constants.js'),
                            import('./manifest.js')]);
let mod = null, follower = null;
let spare = null;  // {name, ready: a promise of the instance prepareInstance made}
let pending = null;  // the running status not told yet
let told = false;    // whether this run's first status was told
let out = [], transfer = [];
let framing = false;  // in the answer to the page's {frame}, which is sent as a whole

// Adds `message` to what goes to the page next (`bytes`: an array buffer handed over with it).
function queue(message, bytes) {
  out.push(message);
  if (bytes) transfer.push(bytes);
}

function send() {
  if (!out.length) return;
  self.postMessage({batch: out}, transfer);
  out = [];
  transfer = [];
}

// The statistics written since the last look and the status not told yet, ahead of what comes
// next (so that the rows are never behind the status the page is told, nor the status behind
// an inspection or a checkpoint).
function catchUp() {
  if (follower) follower.pull();
  if (pending) queue(pending.message);
  pending = null;
}

function load(name) {
  if (scripts.has(name)) return;
  importScripts(name + '.js');
  scripts.add(name);
}

// The program the page starts with: its script is loaded before the page asks for its run.
if (/^[a-z]+$/.test(self.name ?? '')) {
  try {
    load(self.name);
  } catch (error) { /* said when it is run */ }
}

// Makes the next run's instance of program `p` ({name, factory, module}) ahead of that run.
function prepare(p) {
  try {
    load(p.name);
  } catch (error) {
    return;  // said when it is run
  }
  spare = {name: p.name, ready: loader.then(([{prepareInstance}]) =>
    prepareInstance(self[p.factory], p.module, p.name))};
}

self.onmessage = (e) => {
  const m = e.data;
  if (m.preload) {
    try {
      load(m.preload);
    } catch (error) { /* said when it is run */ }
  } else if (m.prepare) {
    if (spare?.name !== m.prepare.name) prepare(m.prepare);
  } else if (m.run) {
    run(m.run).catch((error) => {
      queue({ended: {code: null, abort: String(error && error.message || error), final: null, files: []}});
      send();
    });
  } else if (m.call) {
    if (mod && mod[m.call]) mod[m.call](...m.args);
  } else if (m.frame) {
    if (mod && mod.canvasFrameDue) {
      catchUp();
      framing = true;
      try {
        mod.canvasFrameDue();
      } finally {
        framing = false;
      }
    }
    queue({ready: true});
    send();
  }
};

async function run(r) {
  load(r.name);
  const [{runInstance}, {StatsFollower}] = await loader;
  const prepared = spare?.name === r.name ? await spare.ready : null;
  spare = null;
  told = false;
  pending = null;
  // What the run tells the page, after what came before it and at once.
  const tell = (message, bytes) => {
    catchUp();
    queue(message, bytes);
    send();
  };
  const hook = (name) => (...args) => {
    const message = {hook: name, args};
    if (name === 'onCanvasStatus') {
      // A paused run's picture comes with its status: the page follows an individual from it.
      if (args[0].paused && mod.canvasPixels) message.pixels = mod.canvasPixels().slice();
      if (told && !args[0].paused) {
        pending = {message};
        return;
      }
      told = true;
    }
    tell(message);
  };
  const ran = await runInstance(self[r.factory], r.module, r.args, {
    // A picture the page asked for goes with the answer; the first one and the last (when
    // the screen opens and closes) at once.
    canvasSink: (pixels) => {
      queue({frame: pixels}, pixels.buffer);
      if (!framing) send();
    },
    onCanvasStatus: hook('onCanvasStatus'),
    onCanvasInspect: hook('onCanvasInspect'),
    onCanvasReading: hook('onCanvasReading'),
    onCanvasOutput: (path, step) => {
      const bytes = mod.FS.readFile(path);
      tell({output: path, step, bytes}, bytes.buffer);
    },
    print: (line) => tell({print: line}),
    printErr: (line) => tell({printErr: line}),
  }, (m) => {
    mod = m;
    for (const dir of r.dirs) m.FS.mkdirTree(dir);
    for (const [path, bytes] of r.files) m.FS.writeFile(path, bytes);
    follower = r.stats ? new StatsFollower(m, r.stats, {
      beginFile: () => {},
      append: (text) => { if (text) queue({stats: text}); },
    }) : null;
  }, prepared);
  catchUp();
  if (follower) follower.close();
  follower = null;
  const files = [];
  for (const path of r.keep) {
    try {
      files.push([path, ran.mod.FS.readFile(path)]);
    } catch (error) { /* not written: the run ended before it */ }
  }
  const final = ran.mod.canvasFinal ?? null;
  mod = null;
  queue({ended: {code: ran.code, abort: ran.abort ?? null, final, files}});
  send();
  // The next run of the program (going back, Again) has its instance made while the page
  // takes this one's end.
  if (!spare) prepare(r);
}
