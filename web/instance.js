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

// Runs `args` in a fresh instance; resolves when the program has exited (or aborted) with
// {mod, code, abort}. `beforeMain(mod)` prepares its file system; false from it runs nothing
// ({refused: true}).
export async function runInstance(factory, module, args, hooks, beforeMain) {
  let finish;
  const ended = new Promise((resolve) => { finish = resolve; });
  const mod = await instantiate(factory, module, {
    ...hooks,
    onExit: (code) => finish({code}),
    onAbort: (what) => finish({code: null, abort: String(what)}),
  });
  if (beforeMain && beforeMain(mod) === false) return {mod, code: null, refused: true};
  try {
    mod.callMain(args);  // returns when the program first hands the page its turn, or has ended
  } catch (e) {
    // A program that ends before it ever sleeps ends here, through ExitStatus.
    if (!(e && e.name === 'ExitStatus')) finish({code: null, abort: String(e)});
  }
  return {mod, ...(await ended)};
}
