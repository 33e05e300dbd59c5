// The programs the page runs: each one's script and compiled module, fetched once on first
// need, and a fresh instance of it per run (instance.js, which the workers share).
import {instantiate as instantiateWith, runInstance as runWith} from './instance.js';
import {recordFrames, recordInWorker} from './recording.js';
import {RunThread, workerWanted} from './run_thread.js';

// Each program's factory, what its --ticks counts, whether it reads the parameter file, whether
// it writes statistics (--stats) and runs ensembles (it needs no typed population for them).
export const kPrograms = Object.freeze({
  colony: Object.freeze({factory: 'createColony', steps: 'ticks', step: 'tick', parameters: true,
                         stats: true, ensemble: true}),
  colonyfix: Object.freeze({factory: 'createColonyfix', steps: 'ticks', step: 'tick',
                            parameters: false, stats: true, ensemble: true}),
  forage: Object.freeze({factory: 'createForage', steps: 'passes', step: 'pass', parameters: false,
                         stats: false, ensemble: false}),
});
export const kProgramNames = Object.freeze(Object.keys(kPrograms));

// Whether `name` is one of the page's own programs (never a name every object has, such as
// "constructor" or "__proto__").
export function isProgram(name) {
  return typeof name === 'string' && Object.prototype.hasOwnProperty.call(kPrograms, name);
}

// The single-file page (inline_page.mjs) carries each program's script and module in itself,
// as base64: globalThis.colonyInlined['colony.js'], ['colony.wasm'], ...
export const inlined = globalThis.colonyInlined ?? null;
const decode = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

// Where watched runs go on: in a worker of their own where the browser has workers (the page's
// thread is then left to the controls, the chart and the rows), on the page's thread otherwise.
const runThread = workerWanted() ? new RunThread() : null;
export const runsInWorker = runThread !== null;

const loaded = new Map(), scripts = new Map();
// The program's compiled module, fetched and compiled once. Where watched runs go on in the
// worker, the worker loads the program's script as well, and the page loads it only when it
// makes an instance of its own (a token check, a file's step, a run without the worker): the
// first picture does not wait for the page to evaluate a script it does not use.
export function loadProgram(name) {
  if (!isProgram(name)) return Promise.reject(new Error(`no program ${name}`));
  if (!loaded.has(name)) {
    // compileStreaming wants the server to say application/wasm; plain servers may not.
    const wasm = inlined ? WebAssembly.compile(decode(inlined[name + '.wasm'])) : fetch(name + '.wasm').then((r) => {
      if (!r.ok) throw new Error(`cannot load ${name}.wasm: HTTP ${r.status}`);
      return (r.headers.get('Content-Type') || '').startsWith('application/wasm')
          ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then((b) => WebAssembly.compile(b));
    });
    loaded.set(name, runThread ? wasm : Promise.all([loadScript(name), wasm]).then(([, module]) => module));
    if (runThread) {
      runThread.preload(name);
      wasm.then((module) => runThread.prepare(name, kPrograms[name].factory, module), () => {});
    }
  }
  return loaded.get(name);
}

// The program's script on the page (its factory), loaded once.
function loadScript(name) {
  if (!scripts.has(name)) {
    scripts.set(name, new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = inlined ? URL.createObjectURL(new Blob([decode(inlined[name + '.js'])], {type: 'text/javascript'}))
                      : name + '.js';
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + name + '.js'));
      document.head.appendChild(s);
    }));
  }
  return scripts.get(name);
}

// The program's compiled module and its factory on the page.
async function loadFactory(name) {
  const [module] = await Promise.all([loadProgram(name), loadScript(name)]);
  return {module, factory: window[kPrograms[name].factory]};
}

// The page's first program is loaded from the start: index.html runs this module ahead of the
// page's others (async), so that its WebAssembly is fetched and compiled, and the run's worker
// started, while the rest of the page still loads. It is the program the address names, else
// the form's first; open() in app.js asks for the same.
if (typeof document !== 'undefined') {
  const asked = new URLSearchParams(globalThis.location?.search ?? '').get('program');
  loadProgram(isProgram(asked) ? asked : kProgramNames[0]).catch(() => { /* said when it is asked for again */ });
}

// How many instances the page has made (the tests see that opening it makes none).
export const made = {instances: 0};

// A fresh instance of `name`, ready for callMain. `hooks` adds to the module's settings.
export async function instantiate(name, hooks) {
  const {module, factory} = await loadFactory(name);
  made.instances++;
  return instantiateWith(factory, module, hooks);
}

// Runs `args` in a fresh instance of `name`; resolves when the program has exited (or aborted)
// with {mod, code, abort}. `beforeMain(mod)` prepares its file system; false from it runs
// nothing ({refused: true}).
export async function runInstance(name, args, hooks, beforeMain) {
  const {module, factory} = await loadFactory(name);
  made.instances++;
  return runWith(factory, module, args, hooks, beforeMain);
}

// Whether `name` takes --stats: known to the page, so that no instance is made to ask it.
export function supportsStats(name) {
  return isProgram(name) && kPrograms[name].stats;
}


// A watched run of `name` (runInstance's arguments; `hooks.canvas` shows it, `hooks.keepFiles`
// are the files read after it), in the worker or on the page.
export async function runWatched(name, args, hooks, beforeMain) {
  if (!runThread) return runInstance(name, args, hooks, beforeMain);
  const module = await loadProgram(name);
  made.instances++;
  return runThread.run(name, kPrograms[name].factory, module, args, hooks, beforeMain);
}

// A recording of `name` (recording.js's job: {args, dirs, files}): in a worker of its own where
// watched runs have one, on the page's thread otherwise. Resolves with {gif, frames, code,
// abort, err}.
export async function recordRun(name, job, onProgress) {
  const factory = kPrograms[name].factory;
  if (runThread) {
    const module = await loadProgram(name);
    made.instances++;
    return recordInWorker(name, factory, module, job, onProgress);
  }
  const loaded = await loadFactory(name);
  made.instances++;
  return recordFrames(loaded.factory, loaded.module, job, onProgress);
}
