// The page embedded in another (an <iframe>): that page drives it with postMessage. Each
// request is {colony: what, id, ...}; each answer {colony: 'answer', id, ok, ...} (or ok false
// and `error`), and the end of a run is told as {colony: 'ended', result}.
//   {colony: 'set', settings: {program, seed, ticks, speed, population, BugLifeSpan, ...}}
//       fills the form as a link's query does: answers the settings refused and not known
//   {colony: 'start'}          starts a run of the form (answers once it runs, or ok false)
//   {colony: 'pause'}, {colony: 'resume'}   answer with the step the run is at
//   {colony: 'step', n}        pauses the run and runs n steps: answers with the step reached
//   {colony: 'stop'}           ends the run: answers with its result
//   {colony: 'lastRow'}        the statistics' last row: {columns, values}
//   {colony: 'summary'}        the last run's result and, after an ensemble, its summary CSV
// `page` gives what the API reaches of the page: {app, form, rows, pull (takes the rows the
// program wrote since the page last looked), check (the token check), kToken, ensemble}.

const kStepWait = 60_000;

export function installEmbedApi({app, form, rows, pull, check, kToken, ensemble}) {
  const until = (test, ms = kStepWait) => new Promise((resolve, reject) => {
    const started = performance.now();
    const look = () => {
      if (test()) resolve();
      else if (performance.now() - started > ms) reject(new Error('timed out'));
      else setTimeout(look, 10);
    };
    look();
  });
  const running = () => {
    if (app.state !== 'running' || !app.status || app.reading) throw new Error('no run that steps is on');
  };
  const press = (key) => app.mod.canvasPress(key);

  const requests = {
    async set({settings}) {
      if (app.state === 'running') throw new Error('a run is on');
      const query = new URLSearchParams();
      for (const [key, value] of Object.entries(settings ?? {})) query.set(key, String(value));
      const {refused, unknown} = form.fromQuery(query, await check(), kToken);
      return {refused, unknown};
    },
    async start() {
      if (app.state === 'running') throw new Error('a run is on');
      const runs = app.runs;
      let settled = false;
      app.start().then((result) => {
        settled = true;
        if (result && app.runs > runs) tell({colony: 'ended', result});
      }, () => { settled = true; });
      // Answered once the run has told its first step (or has ended, or was refused).
      await until(() => (app.state === 'running' && (app.status || app.reading)) || settled,
                  20_000).catch(() => {});
      if (app.state !== 'running' && app.runs === runs) throw new Error('the form refused to start');
      return {};
    },
    async pause() {
      running();
      if (!app.status.paused) press(' ');
      await until(() => app.status?.paused);
      return {step: app.status.step};
    },
    async resume() {
      running();
      if (app.status.paused) press(' ');
      await until(() => app.status && !app.status.paused);
      return {step: app.status.step};
    },
    async step({n = 1}) {
      running();
      if (!Number.isInteger(n) || n < 1) throw new Error('n: a whole number of steps from 1 on');
      if (!app.status.paused) {
        press(' ');
        await until(() => app.status?.paused);
      }
      const target = app.status.step + n;
      for (let i = 0; i < n; i++) press('.');
      await until(() => app.status?.step >= target || app.state !== 'running');
      return {step: app.status.step};
    },
    async stop() {
      if (app.state !== 'running') throw new Error('no run is on');
      const runs = app.runs;
      app.mod.canvasCloseInput();
      await until(() => app.runs > runs && app.state === 'ended');
      return {result: app.result};
    },
    async lastRow() {
      pull();
      if (rows.count === 0) throw new Error('no statistics row yet');
      const columns = (rows.header.split('\n').find((l) => l.startsWith('tick,')) ?? '').split(',');
      const text = new TextDecoder().decode(rows.text.subarray(
          rows.count > 1 ? rows.ends[rows.count - 2] : 0, rows.ends[rows.count - 1]));
      return {columns, values: text.trim().split(',').map(Number)};
    },
    async summary() {
      return {result: app.result, ensemble: ensemble.result?.summary ?? null};
    },
  };

  let parentOrigin = null;
  function tell(message) {
    if (parentOrigin !== null) window.parent.postMessage(message, parentOrigin);
  }
  window.addEventListener('message', (e) => {
    const m = e.data;
    if (e.source !== window.parent || window.parent === window || !m || typeof m.colony !== 'string') return;
    // A page opened from a file or written by a script has the opaque origin "null".
    parentOrigin = e.origin === 'null' ? '*' : e.origin;
    const handle = Object.prototype.hasOwnProperty.call(requests, m.colony) ? requests[m.colony] : null;
    const answer = (body) => tell({colony: 'answer', id: m.id, ...body});
    if (!handle) {
      answer({ok: false, error: `no request ${m.colony}`});
      return;
    }
    handle(m).then((body) => answer({ok: true, ...body}),
                   (error) => answer({ok: false, error: error.message ?? String(error)}));
  });
}
