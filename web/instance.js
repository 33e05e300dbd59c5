// One program instance, from the program's factory and its compiled module, for the page and
// its workers alike: a fresh instance per run (started with callMain, as a new process starts),
// so that every run begins from a clean program. The page's own modules import it; the
// ensemble's classic workers import() it.

// A fresh instance of the program that `factory` makes, on the compiled `module`, ready for
// callMain. `hooks` adds to the module's settings.
export function instantiate(factory, module, hooks) {
  return factory({
    noInitialRun: true,
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
      return {};
    },
    ...hooks,
  });
}

// A fresh instance made ahead of its run, so that the run does not wait for it (its memory, its
// start-up code and its file system are made before anyone asks): {made (a promise of the
// instance), name, hooks}. The instance's output goes to the hooks of the run given it
// (runInstance), which it keeps until then.
export function prepareInstance(factory, module, name = null) {
  const hooks = {};
  const forward = (key, otherwise = () => {}) => (...args) => (hooks[key] ?? otherwise)(...args);
  const made = instantiate(factory, module, {
    // As the program's own script would, where a run gives no place for its lines.
    print: forward('print', (line) => console.log(line)),
    printErr: forward('printErr', (line) => console.warn(line)),
    onExit: forward('onExit'), onAbort: forward('onAbort'),
  });
  // A failure is told to the run it is given to.
  made.catch(() => {});
  return {made, name, hooks};
}

// Runs `args` in a fresh instance; resolves when the program has exited (or aborted) with
// {mod, code, abort}. `beforeMain(mod)` prepares its file system; false from it runs nothing
// ({refused: true}). `prepared` (from prepareInstance) is the instance to run, made ahead;
// without it one is made now, with `hooks` among its settings from the start (its standard
// streams, say, which a prepared instance has made already).
export async function runInstance(factory, module, args, hooks, beforeMain, prepared = null) {
  let finish;
  const ended = new Promise((resolve) => { finish = resolve; });
  const settle = {
    onExit: (code) => finish({code}),
    onAbort: (what) => finish({code: null, abort: String(what)}),
  };
  let mod;
  if (prepared) {
    const {print, printErr, ...others} = hooks;
    Object.assign(prepared.hooks, {print, printErr, ...settle});
    mod = await prepared.made;
    // What the program reads while it runs (its canvas, the page's hooks) is read from the
    // instance when it is needed, not when the instance was made.
    Object.assign(mod, others);
  } else {
    mod = await instantiate(factory, module, {...hooks, ...settle});
  }
  if (beforeMain && beforeMain(mod) === false) return {mod, code: null, refused: true};
  try {
    mod.callMain(args);  // returns when the program first hands the page its turn, or has ended
  } catch (e) {
    // A program that ends before it ever sleeps ends here, through ExitStatus.
    if (!(e && e.name === 'ExitStatus')) finish({code: null, abort: String(e)});
  }
  return {mod, ...(await ended)};
}
