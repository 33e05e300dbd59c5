// The page's ensembles and loading, in headless chromium against the native programs:
//   node ensemble_test.mjs [--web DIR] [--native DIR]      (tools/run_web_tests.sh builds both)
// The ensemble's summary rows and statistics against native --runs; a run that fails, Stop and
// the form's refusals; the programs loaded only when chosen; a page without web workers.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';
import {checks, choose, differing, finalScreens, fromBase64, nativeSnapshot, rowsOf, runChecks,
        setForm} from './page.mjs';

const o = options();
const {check, tally} = checks(8);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-ensemble-'));

// The rows of a summary table without its last column, the wall time, which no two runs share.
const withoutWall = (csv) => rowsOf(csv).map((l) => l.slice(0, l.lastIndexOf(',')));

// Native --runs of `program` in a directory of its own: the summary on stdout, and every run's
// statistics (e-<seed>.csv) as one file after a seed column, as the page's download has them.
async function nativeEnsemble(program, args, seeds) {
  const dir = fs.mkdtempSync(path.join(tmp, program + '-'));
  const run = await runNative(path.join(o.native, program),
                              ['--headless', ...args, '--stats', 'e.csv'], {cwd: dir});
  let stats = null;
  for (const seed of seeds) {
    const file = path.join(dir, `e-${seed}.csv`);
    if (!fs.existsSync(file)) continue;
    const [header, ...rest] = rowsOf(fs.readFileSync(file, 'utf8'));
    stats ??= 'seed,' + header + '\n';
    stats += rest.map((l) => `${seed},${l}\n`).join('');
  }
  return {...run, stats};
}

// Runs the page's ensemble of the form as it is; resolves with what the page shows and offers.
async function pageEnsemble(page, runs) {
  await setForm(page, {'ensemble-runs': String(runs)});
  return page.evaluate(async () => {
    const result = await app.ensemble.start();
    const text = async (id) => {
      const link = document.getElementById(id);
      return link.hidden ? null : (await fetch(link.href)).text();
    };
    const figure = document.getElementById('ensemble-figure');
    const pixels = figure.getContext('2d').getImageData(0, 0, figure.width, figure.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 1] > 100 && pixels[i] < 60) lit++;
    return result && {
      summary: result.summary, stopped: result.stopped, jobs: result.jobs, done: result.runs.length,
      codes: result.runs.map((r) => r.code), download: await text('ensemble-summary'),
      stats: await text('ensemble-stats'), green: lit,
      tableRows: document.querySelectorAll('#ensemble-table tbody tr').length,
      progress: document.getElementById('ensemble-progress').textContent,
      console: [...document.querySelectorAll('#console .stderr')].map((e) => e.textContent),
    };
  });
}

const problems = [];
const server = await startServer(o.web);
const {browser, close} = await launchBrowser();
await runChecks({check, tally}, problems, async () => {
  console.log(`# ${await browser.version()}`);

  // -- Loading: only the chosen program, and no instance of it before the first run.
  {
    const page = await browser.newPage();
    watchPage(page, problems);
    const asked = [];
    page.on('request', (r) => asked.push(path.basename(new URL(r.url()).pathname)));
    await page.goto(`${server.url}index.html?program=colonyfix`);
    await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
    await new Promise((resolve) => setTimeout(resolve, 500));  // what else it might fetch
    // Each file once, whoever asked: the run's worker loads the script the page loaded.
    const programs = (list) => [...new Set(list.filter((f) => /^(colony|colonyfix|forage)\.(js|wasm)$/.test(f)))].sort();
    check('opening the page loads the chosen program alone',
          programs(asked).join(' ') === 'colonyfix.js colonyfix.wasm', programs(asked).join(' '));
    check('and makes no instance of it before the first run',
          await page.evaluate(() => app.instances) === 0);
    // The page's modules are all asked for at once (index.html's modulepreload list, made from
    // app.js's imports by the build), not one level of imports after the other: each is asked
    // for before app.js itself has come, which without the list only app.js would be.
    const late = await page.evaluate(() => {
      const entries = performance.getEntriesByType('resource');
      const app = entries.find((e) => e.name.endsWith('/app.js'));
      const first = new Map();
      for (const e of entries) {
        const name = e.name.split('/').pop();
        if (/^[a-z_]+\.js$/.test(name) && !first.has(name)) first.set(name, e.startTime);
      }
      return [...first].filter(([name, t]) => !/^(colony|colonyfix|forage|[a-z]+_worker)\.js$/.test(name) &&
                                              t > app.responseEnd).map(([name]) => name);
    });
    check('every module of the page is asked for at once, none only once its importer has come',
          late.length === 0, late.join(', '));
    await choose(page, 'colony');
    await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
    await page.waitForResponse((r) => r.url().endsWith('colony.wasm'), {timeout: 20_000}).catch(() => {});
    check('choosing another program loads it then',
          programs(asked).join(' ') === 'colony.js colony.wasm colonyfix.js colonyfix.wasm',
          programs(asked).join(' '));
    // What the page knows of the programs instead of asking them: which take --stats.
    const usage = await page.evaluate(async () => {
      const said = {};
      for (const name of ['colony', 'colonyfix', 'forage']) {
        const lines = [];
        await app.runProgram(name, ['--help'], {print: (l) => lines.push(l), printErr: () => {}});
        said[name] = {usage: lines.some((l) => /--stats\b/.test(l)), page: app.supportsStats(name)};
      }
      return said;
    });
    check('the page knows which programs take --stats, as their usage says',
          Object.values(usage).every((u) => u.usage === u.page) && usage.colony.page && !usage.forage.page,
          JSON.stringify(usage));
    await page.close();
  }

  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 1100});
  watchPage(page, problems);
  await page.goto(server.url + 'index.html');
  await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);

  // -- The ensemble's rows and statistics are native --runs'.
  for (const {program, runs, ticks, params} of [
    {program: 'colonyfix', runs: 8, ticks: 600},
    {program: 'colony', runs: 5, ticks: 900, params: {HunterLifeSpan: '2000', SlaveLitter: '12'}},
  ]) {
    await choose(page, program);
    await setForm(page, {seed: '1', ticks: String(ticks)});
    const args = ['--runs', String(runs), '--seed', '1', '--ticks', String(ticks)];
    if (params) {
      const values = await page.evaluate((params) => {
        for (const [name, value] of Object.entries(params)) document.getElementById('param-' + name).value = value;
        return [...document.querySelectorAll('#parameter-fields input')].map((i) => i.value);
      }, params);
      fs.writeFileSync(path.join(tmp, 'params.dat'), values.join(' ') + '\n');
      args.push('--params', path.join(tmp, 'params.dat'));
    }
    const seeds = Array.from({length: runs}, (_, i) => i + 1);
    const native = await nativeEnsemble(program, args, seeds);
    const got = await pageEnsemble(page, runs);
    const name = `${program} ${runs} runs of ${ticks} ticks${params ? ' with other parameters' : ''}`;
    check(`${name}: every run ends with 0 on ${Math.min(cores, runs)} workers`,
          got.codes.length === runs && got.codes.every((c) => c === 0) && got.jobs === Math.min(cores, runs),
          `${got.codes.join(',')}; jobs ${got.jobs} of ${cores} cores`);
    check(`${name}: the summary rows are native --runs' (but for the wall time)`,
          JSON.stringify(withoutWall(got.summary)) === JSON.stringify(withoutWall(native.stdout)) &&
              withoutWall(got.summary).length === runs + 1,
          withoutWall(got.summary)[1]);
    check(`${name}: the summary download is the table shown, a row per run`,
          got.download === got.summary && got.tableRows === runs);
    const statsRows = got.stats && rowsOf(got.stats).map((l) => l + '\n').join('');
    check(`${name}: the statistics download is every run's native file after a seed column`,
          statsRows === native.stats, `${statsRows?.length} against ${native.stats?.length} bytes`);
    // The provenance a native statistics file starts with, the ensemble's command line in it.
    const notes = (text) => (text ?? '').split('\n').filter((l) => l.startsWith('#'));
    const command = `# command ${program} --headless --runs ${runs} --seed 1 --ticks ${ticks} --summary`;
    check(`${name}: both downloads start with the runs' provenance and the ensemble's command`,
          [got.summary, got.stats].every((t) => notes(t)[0]?.startsWith(`# program ${program} `) &&
              notes(t).includes(command) && notes(t).some((l) => l.startsWith('# parameters ')) &&
              !notes(t).some((l) => /^# (seed|started) /.test(l) || l.includes('this.program'))),
          notes(got.summary).join(' | '));
    check(`${name}: the figure draws the bands`, got.green > 100, `${got.green} green pixels`);
  }

  // -- A run that fails has no row and says so in --runs' words.
  {
    await choose(page, 'colony');
    await setForm(page, {seed: '3', ticks: '50', 'param-SlaveLitter': '12x'});
    fs.writeFileSync(path.join(tmp, 'bad.dat'), '500 500 1200 600 75 150 200 100 12x 3 40\n');
    const native = await runNative(path.join(o.native, 'colony'),
        ['--headless', '--runs', '2', '--seed', '3', '--ticks', '50', '--params', path.join(tmp, 'bad.dat')],
        {cwd: tmp});
    await page.evaluate(() => { document.getElementById('console').textContent = ''; });
    const got = await pageEnsemble(page, 2);
    const said = got.console.filter((l) => l.includes(': seed '));
    const nativeSaid = native.stderr.trim().split('\n').map((l) => l.replace(/ file \S+:/, ' file:'));
    check('a bad parameter: no run has a row, each exits 106 as natively, and the page says all failed',
          got.summary === '' && got.codes.join(',') === '106,106' && native.code === 106 &&
              /2 of 2 runs ended, all failed/.test(got.progress),
          `page ${got.codes.join(',')}, native ${native.code}; ${got.progress}`);
    check('and each failure is one line naming its seed, as --runs writes it',
          said.length === 2 && said.every((l, i) => l.replace(/ file \S+:/, ' file:') === nativeSaid[i]),
          `${said.join(' | ')} against ${nativeSaid.join(' | ')}`);
    await setForm(page, {'param-SlaveLitter': '20'});
  }

  // -- Stop keeps the runs that are done.
  {
    await choose(page, 'colonyfix');
    await setForm(page, {seed: '1', ticks: '20000', 'ensemble-runs': '64'});
    const stopped = await page.evaluate(async () => {
      const running = app.ensemble.start();
      // Once the first seed has ended: the runs kept are the first seeds that all ended.
      while (!app.ensemble.ensemble?.runs.has('1')) await new Promise((resolve) => setTimeout(resolve, 20));
      app.ensemble.stop();
      const r = await running;
      return {stopped: r.stopped, done: r.runs.length, seeds: r.runs.map((x) => x.seed),
              rows: r.summary, idle: !app.ensemble.running(),
              file: document.getElementById('ensemble-summary').download,
              progress: document.getElementById('ensemble-progress').textContent};
    });
    check('Stop ends the ensemble at once with the runs that were done',
          stopped.stopped && stopped.idle && stopped.done >= 1 && stopped.done < 64,
          `${stopped.done} runs: seeds ${stopped.seeds.join(' ')}`);
    const last = stopped.seeds[stopped.seeds.length - 1];
    check('it keeps the first seeds, all of them, and its file and table say it was stopped',
          stopped.seeds.every((seed, i) => seed === String(i + 1)) &&
              stopped.rows.includes(`# stopped: kept seeds 1 to ${last}, the first ${stopped.done} of 64\n`) &&
              stopped.file === `colonyfix-seeds1-${last}-stopped-summary.csv`.replace('seeds1-1-', 'seed1-') &&
              /stopped: kept the first/.test(stopped.progress),
          `seeds ${stopped.seeds.join(' ')}; ${stopped.file}; ${stopped.progress}`);
    const native = await runNative(path.join(o.native, 'colonyfix'),
        ['--headless', '--seed', stopped.seeds[0], '--ticks', '20000', '--summary']);
    check('and their rows are those of the same seeds run natively',
          withoutWall(stopped.rows)[1] === withoutWall(native.stdout)[1], withoutWall(stopped.rows)[1]);
  }

  // -- What the form refuses.
  for (const {what, program, values, error} of [
    {what: 'no runs', program: 'colonyfix', values: {'ensemble-runs': '0', ticks: '10'}, error: 'from 1 to 256'},
    {what: '257 runs', program: 'colonyfix', values: {'ensemble-runs': '257', ticks: '10'}, error: 'from 1 to 256'},
    {what: 'no ticks', program: 'colonyfix', values: {'ensemble-runs': '4', ticks: ''}, error: 'needs the ticks'},
    {what: 'forage', program: 'forage', values: {'ensemble-runs': '4', ticks: '10'}, error: 'runs no ensembles'},
  ]) {
    await choose(page, program);
    await setForm(page, values);
    const got = await page.evaluate(async () => ({
      result: await app.ensemble.start(), error: document.getElementById('error-ensemble-runs').textContent,
    }));
    check(`an ensemble of ${what} is refused next to the field`,
          got.result === null && got.error.includes(error), got.error);
  }
  await page.close();

  // -- A browser without web workers still runs single runs.
  {
    const bare = await browser.newPage();
    watchPage(bare, problems);
    await bare.evaluateOnNewDocument(() => { delete window.Worker; });
    await bare.goto(`${server.url}index.html?program=colonyfix&seed=1&ticks=300&start=1`);
    await bare.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
    const got = await bare.evaluate(() => ({
      result: app.result, said: document.getElementById('ensemble-jobs').textContent, inWorker: app.runsInWorker,
      refused: document.getElementById('ensemble-start').disabled,
    }));
    const screens = await finalScreens(bare);
    const native = await nativeSnapshot(path.join(o.native, 'colonyfix'), ['--seed', '1', '--ticks', '300'], tmp);
    check('without web workers a single run runs to its end on the page\'s thread, on the native screen',
          got.result.code === 0 && got.result.steps === 300 && got.inWorker === false &&
              differing(fromBase64(screens.canvas), native) === 0,
          `exit ${got.result.code}, ${got.result.steps} ticks`);
    check('and the ensemble says it needs them', got.refused && /no web workers/.test(got.said), got.said);
    await bare.close();
  }
}, [close, () => server.close(), () => fs.rmSync(tmp, {recursive: true, force: true})]);
