// The worker a watched run goes on in (run_thread.js is its page half): one program instance at
// a time, a fresh one per run as on the page, so that the simulation has a thread of its own and
// the page's thread is left to the controls, the chart and the rows. It has no canvas: each
// picture is handed to the page as a copy of its palette indices when the page asks for one, and
// the page sends on what the user does. A classic worker, as the programs' scripts are classic
// scripts that define their factory (importScripts).
//
// Messages in: {preload: name} (its script, loaded ahead of its first run); {run: {name, factory, module, args, dirs, files: [[path, bytes]], stats (the
// --stats path or null), keep (paths handed back at the end)}}; {call: name, args} (one of the
// module's canvas calls: canvasPress, canvasCloseInput, canvasSetSpeed, canvasInspectAt,
// canvasRequestSave); {frame: true} (the page is ready for a picture).
// Out: {ready: true} (after every {frame}), {frame: Uint8Array}, {stats: text} (the statistics
// written since the last), {hook: name, args, pixels (with a paused status)}, {print: line},
// {printErr: line}, {output: path, step, bytes}, {ended: {code, abort, final, files}}.
'use strict';

const scripts = new Set();
const loader = Promise.all([import('./instance.js'), import('./rows.js')]);
let mod = null, follower = null;

// The statistics written since the last look, to the page (before what it comes with, so that
// the rows are never behind the status the page is told).
function sendStats() {
  if (follower) follower.pull();
}

function load(name) {
  if (scripts.has(name)) return;
  importScripts(name + '.js');
  scripts.add(name);
}

self.onmessage = (e) => {
  const m = e.data;
  if (m.preload) {
    try {
      load(m.preload);
    } catch (error) { /* said when it is run */ }
  } else if (m.run) {
    run(m.run).catch((error) => {
      self.postMessage({ended: {code: null, abort: String(error && error.message || error), final: null,
                                files: []}});
    });
  } else if (m.call) {
    if (mod && mod[m.call]) mod[m.call](...m.args);
  } else if (m.frame) {
    if (mod && mod.canvasFrameDue) {
      sendStats();
      mod.canvasFrameDue();
    }
    self.postMessage({ready: true});
  }
};

async function run(r) {
  load(r.name);
  const [{runInstance}, {StatsFollower}] = await loader;
  const hook = (name) => (...args) => {
    sendStats();
    const message = {hook: name, args};
    // A paused run's picture comes with its status: the page follows an individual from it.
    if (name === 'onCanvasStatus' && args[0].paused && mod.canvasPixels) message.pixels = mod.canvasPixels().slice();
    self.postMessage(message);
  };
  const ran = await runInstance(self[r.factory], r.module, r.args, {
    canvasSink: (pixels) => self.postMessage({frame: pixels}, [pixels.buffer]),
    onCanvasStatus: hook('onCanvasStatus'),
    onCanvasInspect: hook('onCanvasInspect'),
    onCanvasReading: hook('onCanvasReading'),
    onCanvasOutput: (path, step) => {
      sendStats();
      const bytes = mod.FS.readFile(path);
      self.postMessage({output: path, step, bytes}, [bytes.buffer]);
    },
    print: (line) => self.postMessage({print: line}),
    printErr: (line) => self.postMessage({printErr: line}),
  }, (m) => {
    mod = m;
    for (const dir of r.dirs) m.FS.mkdirTree(dir);
    for (const [path, bytes] of r.files) m.FS.writeFile(path, bytes);
    follower = r.stats ? new StatsFollower(m, r.stats, {
      beginFile: () => {},
      append: (text) => { if (text) self.postMessage({stats: text}); },
    }) : null;
  });
  sendStats();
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
  self.postMessage({ended: {code: ran.code, abort: ran.abort ?? null, final, files}});
}
