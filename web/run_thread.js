// A watched run on a thread of its own: the page half of run_worker.js. The program instance
// lives in the worker; here it is stood for by a stand-in with what the page uses of an
// instance (its canvas calls, canvasSteps, canvasStatus, canvasFinal, canvasPixels, and an FS
// that takes the files to write before the run and gives the files the run handed back), so
// that the page drives a run the same way on either thread. The page draws the pictures the
// worker hands over and sends on the keys and clicks on the picture.
import {kPalette} from './constants.js';

// Which keys are the program's, as the canvas back end takes them on the page's thread
// (platform/canvas_backend.js, programKey; tests/web/unit/keys.test.mjs holds the two equal):
// the keys that type and the Right arrow; never Tab, the other arrows, Page Up/Down, Home, End,
// Escape, the function keys or a Ctrl, Alt or Meta chord.
export function programKey(e) {
  const key = e.key, chord = e.ctrlKey || e.metaKey || e.altKey;
  const altGraph = e.getModifierState && e.getModifierState('AltGraph');
  if (key === 'ArrowRight') return !chord;
  if (key === 'Enter' || key === 'Backspace') return !chord;
  return key.length === 1 && key >= ' ' && key <= '~' && (!chord || altGraph);
}

// Whether watched runs go on in a worker here: where the browser has workers, but not in the
// page as one file (its worker would be a script it does not have), nor with ?worker=0 in the
// page's address (the page's own thread, as before).
export function workerWanted(where = globalThis.location, inlined = globalThis.colonyInlined) {
  if (typeof Worker !== 'function' || inlined) return false;
  return new URLSearchParams(where?.search ?? '').get('worker') !== '0';
}

// ImageData's 32-bit words (0xAABBGGRR, little-endian) of the palette, as the back end has it.
export const kLut = (() => {
  const lut = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    const rgb = kPalette[i & 15];
    lut[i] = (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0;
  }
  return lut;
})();

const kCalls = ['canvasPress', 'canvasCloseInput', 'canvasSetSpeed', 'canvasInspectAt', 'canvasRequestSave'];

export class RunThread {
  constructor(url = 'run_worker.js') {
    this.url = url;
    this.worker = null;
    this.current = null;  // the run on, whose messages the worker's are
  }

  // Starts the worker; `name`, the program it loads as it starts.
  start(name = '') {
    if (this.worker) return this.worker;
    // The one index.html started as the page began to load, if it did.
    this.worker = globalThis.colonyRunWorker ?? new Worker(this.url, {name});
    globalThis.colonyRunWorker = null;
    this.worker.onmessage = (e) => {
      for (const m of e.data.batch) this.current?.message(m);
    };
    this.worker.onerror = (e) => {
      e.preventDefault?.();
      this.current?.message({ended: {code: null, abort: `the run's worker failed: ${e.message}`, final: null,
                                     files: []}});
    };
    return this.worker;
  }

  // Loads the program `name`'s script in the worker ahead of its first run (the first picture
  // comes sooner).
  preload(name) {
    this.start(name).postMessage({preload: name});
  }

  // Has the worker make an instance of the program `name` (its factory's name and its compiled
  // module) ahead of its next run there.
  prepare(name, factory, module) {
    this.start(name).postMessage({prepare: {name, factory, module}});
  }

  // Runs `args` in a fresh instance of the program `name` (its factory's name and its compiled
  // module) in the worker, as instance.js runs one on the page: resolves when it has exited (or
  // aborted) with {mod (the stand-in), code, abort}. `beforeMain(mod)` writes its files (false
  // runs nothing). `hooks.canvas` is where its pictures are drawn; `hooks.keepFiles` the paths
  // the page reads after the run.
  async run(name, factory, module, args, hooks, beforeMain) {
    if (this.current) throw new Error('a run is on in the worker');
    const worker = this.start();
    const run = new RemoteRun(worker, hooks);
    if (beforeMain && beforeMain(run.mod) === false) return {mod: run.mod, code: null, refused: true};
    this.current = run;
    try {
      worker.postMessage({run: {name, factory, module, args, dirs: run.dirs, files: [...run.files],
                                stats: run.statsPath, keep: hooks.keepFiles ?? []}});
      const ended = await run.ended;
      return {mod: run.mod, ...ended};
    } finally {
      this.current = null;
      run.close();
    }
  }
}

class RemoteRun {
  constructor(worker, hooks) {
    this.worker = worker;
    this.hooks = hooks;
    this.dirs = [];
    this.files = new Map();
    this.statsPath = null;
    this.rows = null;
    this.pixels = null;  // the picture last shown (or of the last paused status)
    this.ready = true;
    this.ended = new Promise((resolve) => { this.finish = resolve; });
    const files = this.files, dirs = this.dirs, encoder = new TextEncoder();
    const mod = {
      canvasSteps: 0, canvasStatus: null, canvasFinal: null, canvasPick: null,
      canvasPixels: () => this.pixels,
      FS: {
        mkdirTree: (dir) => dirs.push(dir),
        writeFile: (path, data) => files.set(path, typeof data === 'string' ? encoder.encode(data) : data),
        readFile: (path) => {
          if (!files.has(path)) throw new Error(`no file ${path}`);
          return files.get(path);
        },
      },
      // The statistics of the run, followed in the worker and appended to `rows` here.
      follow: (path, rows) => {
        this.statsPath = path;
        this.rows = rows;
        rows.beginFile();
        return {pull: () => {}, close: () => {}};
      },
    };
    for (const call of kCalls) mod[call] = (...args) => this.send(call, args);
    this.mod = mod;
    this.canvas = hooks.canvas ?? null;
    if (this.canvas) {
      this.onKey = (e) => {
        if (!programKey(e)) return;
        // The key was the program's: Space must not scroll the page, nor Backspace go back.
        e.preventDefault();
        this.send('canvasPress', [e.key, e.repeat]);
      };
      this.onPointer = (e) => this.pointerDown(e);
      this.canvas.addEventListener('keydown', this.onKey);
      this.canvas.addEventListener('pointerdown', this.onPointer);
      this.context = null;
      this.raf = requestAnimationFrame((now) => this.frame(now));
    }
  }

  send(call, args) {
    if (!this.closed) this.worker.postMessage({call, args});
  }

  // Each frame of the display: the worker is asked for a picture once it has answered the last.
  frame() {
    this.raf = requestAnimationFrame((now) => this.frame(now));
    if (!this.ready) return;
    this.ready = false;
    this.worker.postMessage({frame: true});
  }

  // A press of the primary button (a tap) at the picture's pixel under it, moved by the page's
  // canvasPick (the individual nearest it, say) as on the page's thread.
  pointerDown(e) {
    if (e.button !== 0) return;
    const rect = this.canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return;
    const x = Math.floor((e.clientX - rect.left) * 640 / rect.width);
    const y = Math.floor((e.clientY - rect.top) * 480 / rect.height);
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return;
    let point = {x, y};
    if (this.mod.canvasPick && this.pixels) {
      const picked = this.mod.canvasPick(x, y, this.pixels, e.pointerType, rect.width);
      if (picked) point = {x: picked.x, y: picked.y};
    }
    this.send('canvasInspectAt', [point.x, point.y]);
  }

  draw(pixels) {
    this.paint(pixels);
    if (this.canvas) this.call('onCanvasDraw');
  }

  paint(pixels) {
    this.pixels = pixels;
    if (!this.canvas) return;
    if (!this.context) {
      if (this.canvas.width !== 640) this.canvas.width = 640;
      if (this.canvas.height !== 480) this.canvas.height = 480;
      this.context = this.canvas.getContext('2d', {alpha: false});
      this.image = this.context.createImageData(640, 480);
      this.rgba = new Uint32Array(this.image.data.buffer);
    }
    const rgba = this.rgba;
    for (let i = 0; i < pixels.length; i++) rgba[i] = kLut[pixels[i]];
    this.context.putImageData(this.image, 0, 0);
  }

  // Calls one of the page's hooks; a hook that fails must not take the run down with it.
  call(name, ...args) {
    if (!this.hooks[name]) return;
    try {
      this.hooks[name](...args);
    } catch (e) {
      console.error(`the page's ${name} failed: ${e && e.stack || e}`);
    }
  }

  message(m) {
    if (m.ready) {
      this.ready = true;
    } else if (m.frame) {
      this.draw(m.frame);
    } else if (m.stats !== undefined) {
      this.rows?.append(m.stats);
    } else if (m.hook) {
      if (m.hook === 'onCanvasStatus') {
        this.mod.canvasSteps = m.args[0].step;
        this.mod.canvasStatus = m.args[0];
      }
      // A paused run's picture is on the canvas when the page is told that it paused, as on
      // the page's thread.
      if (m.pixels) this.paint(m.pixels);
      this.call(m.hook, ...m.args);
    } else if (m.print !== undefined) {
      this.call('print', m.print);
    } else if (m.printErr !== undefined) {
      this.call('printErr', m.printErr);
    } else if (m.output) {
      this.files.set(m.output, m.bytes);
      this.call('onCanvasOutput', m.output, m.step);
    } else if (m.ended) {
      for (const [path, bytes] of m.ended.files) this.files.set(path, bytes);
      this.mod.canvasFinal = m.ended.final;
      this.finish({code: m.ended.code, abort: m.ended.abort ?? undefined});
    }
  }

  close() {
    this.closed = true;
    if (!this.canvas) return;
    cancelAnimationFrame(this.raf);
    this.canvas.removeEventListener('keydown', this.onKey);
    this.canvas.removeEventListener('pointerdown', this.onPointer);
  }
}
