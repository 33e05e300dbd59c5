// The page's goal figures, measured in headless chromium against the native build:
//   node bench.mjs [--web DIR] [--native DIR] [--rounds N] [--ticks N] [--loads N]
//                  [--ensemble-runs R] [--ensemble-ticks T]
// (--rounds 0: the first frame and the sizes alone)
// - ticks/s of the standard scenario (colonyfix, seed 1, 20,000 ticks) in the page (its run in
//   a worker, and on the page's thread), in the native headless build and in the same build's
//   simulation alone under node (build/wasm/node/core_bench.js), run in turns (the machine's load
//   drifts), and their ratios; in the page with the live chart shown and hidden, and what the
//   chart costs;
// - the first frame: from opening the page (?start=1) to the program's first picture;
// - the same in CPU time, which a loaded machine does not blur: ticks per CPU second of the
//   thread the page's run goes on (read from /proc for every thread of the browser) against the
//   simulation alone under node and the native build, and what the browser's other threads
//   (the page's, the chart's, the compositor's) took beside it;
// - with each figure, the machine's load (its load average over the last minute against its
//   cores): on a shared machine the figures are only as good as the load they were taken under;
// - the size of everything the page loads;
// - the page with one program, gzipped;
// - ensembles (unless --ensemble-runs 0): runs per minute in the page's workers against native --runs on as many threads.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {ensembleRounds, median} from './ensemble_bench.mjs';
import {launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';

const o = options();
const flag = (name, fallback) => {
  const i = o.rest.indexOf(name);
  return i >= 0 ? Number(o.rest[i + 1]) : fallback;
};
const rounds = flag('--rounds', 2), ticks = flag('--ticks', 20000), loads = flag('--loads', 5);
const ensembleRuns = flag('--ensemble-runs', 64), ensembleTicks = flag('--ensemble-ticks', 5000);

// The load the figures that follow were taken under.
const load = () => `load ${os.loadavg()[0].toFixed(0)} on ${os.cpus().length} cores`;

const server = await startServer(o.web);
const {browser, close} = await launchBrowser();
const problems = [];
try {
  console.log(`# ${await browser.version()}; colonyfix --seed 1 --ticks ${ticks}, ${rounds} rounds`);
  // CPU seconds of every thread of the browser's processes so far, by pid/tid: {name, cpu}.
  const kClockTicks = 100;
  const browserPid = browser.process().pid;
  const threads = () => {
    const parent = new Map();
    for (const pid of fs.readdirSync('/proc').filter((p) => /^[0-9]+$/.test(p))) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      } catch (e) { /* gone */ }
    }
    const ours = (pid) => pid === browserPid || (parent.has(pid) && pid > 1 && ours(parent.get(pid)));
    const got = new Map();
    for (const pid of [...parent.keys()].filter(ours)) {
      let tids = [];
      try {
        tids = fs.readdirSync(`/proc/${pid}/task`);
      } catch (e) { /* gone */ }
      for (const tid of tids) {
        try {
          const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
          const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
          got.set(`${pid}/${tid}`, {name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
                                    cpu: (Number(fields[11]) + Number(fields[12])) / kClockTicks});
        } catch (e) { /* gone */ }
      }
    }
    return got;
  };
  // What each thread took between two looks: the run's own (the busiest) and all the others'.
  const cpuBetween = (before, after) => {
    const used = [...after].map(([id, t]) => ({name: t.name, cpu: t.cpu - (before.get(id)?.cpu ?? 0)}));
    used.sort((a, b) => b.cpu - a.cpu);
    return {run: used[0].cpu, runThread: used[0].name, others: used.slice(1).reduce((sum, t) => sum + t.cpu, 0)};
  };
  // A program's CPU seconds (user and system, its threads' and children's), from bash's times.
  const withTimes = async (binary, args) => {
    const got = await runNative('bash', ['-c', '"$0" "$@"; times', binary, ...args]);
    const last = got.stdout.trim().split('\n').pop().match(/([0-9]+)m([0-9.]+)s ([0-9]+)m([0-9.]+)s/);
    const cpu = last ? 60 * Number(last[1]) + Number(last[2]) + 60 * Number(last[3]) + Number(last[4]) : NaN;
    return {...got, cpu};
  };

  // A run of the page: the run in its worker (the page's default) or on the page's thread
  // (?worker=0), the chart shown (the default) or hidden.
  const pageRun = async ({chart = true, worker = true} = {}) => {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 1000});
    watchPage(page, problems);
    await page.goto(`${server.url}index.html?program=colonyfix&seed=1&ticks=${ticks}${worker ? '' : '&worker=0'}`);
    await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
    if (!chart) await page.click('#show-chart');
    const before = threads();
    await page.click('#start');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 600_000, polling: 250});
    const cpu = cpuBetween(before, threads());
    const run = await page.evaluate(() => ({...app.result, chartMs: app.chartMs, inWorker: app.runsInWorker}));
    await page.close();
    if (run.code !== 0 || run.steps !== ticks || run.inWorker !== worker) throw new Error(`page run: ${JSON.stringify(run)}`);
    return {rate: run.steps / run.seconds, chartShare: run.chartMs / (run.seconds * 1000), cpuRate: ticks / cpu.run,
            others: cpu.others / cpu.run, runThread: cpu.runThread};
  };
  // The same build's simulation alone under node: no page, no program around it, no Asyncify.
  const nodeBench = path.join(path.dirname(o.web), 'node', 'core_bench.js');
  const nodeRun = async () => {
    const got = await withTimes(process.execPath, [nodeBench, String(ticks), '1']);
    const m = got.stdout.match(/([0-9.]+) ticks\/s/);
    if (got.code !== 0 || !m) throw new Error(`node core_bench: exit ${got.code} ${got.stderr}`);
    return {rate: Number(m[1]), cpuRate: ticks / got.cpu};
  };
  const nativeRun = async () => {
    const native = await withTimes(path.join(o.native, 'colonyfix'),
                                   ['--headless', '--seed', '1', '--ticks', String(ticks)]);
    if (native.code !== 0) throw new Error(`native run: exit ${native.code} ${native.stderr}`);
    return {rate: ticks / (native.ms / 1000), cpuRate: ticks / native.cpu};
  };
  // Each round runs every kind once, in an order that turns by one from round to round, as the
  // machine's load drifts; the ratios are taken within a round, then their median.
  const kinds = [
    ['native', nativeRun], ['page', () => pageRun()], ['page, run on its own thread', () => pageRun({worker: false})],
    ['node alone', nodeRun], ['page without the chart', () => pageRun({chart: false})],
  ];
  const rates = Object.fromEntries(kinds.map(([name]) => [name, []]));
  const cpuRates = Object.fromEntries(kinds.map(([name]) => [name, []]));
  const others = Object.fromEntries(kinds.map(([name]) => [name, []]));
  const chartShares = [];
  for (let r = 0; r < rounds; r++) {
    const got = {};
    for (let k = 0; k < kinds.length; k++) {
      const [name, go] = kinds[(k + r) % kinds.length];
      got[name] = await go();
      rates[name].push(got[name].rate);
      cpuRates[name].push(got[name].cpuRate);
      if (got[name].others !== undefined) others[name].push(got[name].others);
    }
    chartShares.push(got.page.chartShare);
    console.log(`round ${r + 1}: ` + kinds.map(([name]) => `${name} ${got[name].rate.toFixed(0)}`).join(', ') +
                ` ticks/s; page/node ${(got.page.rate / got['node alone'].rate * 100).toFixed(0)} %, ` +
                `page/native ${(got.page.rate / got.native.rate * 100).toFixed(0)} % (${load()})`);
  }
  // --rounds 0: the first frame and the sizes only.
  if (rounds > 0) {
  const ratio = (a, b) => median(rates[a].map((rate, i) => rate / rates[b][i]));
  const pct = (x) => `${(x * 100).toFixed(0)} %`;
  console.log(`ticks/s (median): ${kinds.map(([name]) => `${name} ${median(rates[name]).toFixed(0)}`).join(', ')} (${load()})`);
  console.log(`round by round (median): page/node alone ${pct(ratio('page', 'node alone'))}, page/native ` +
              `${pct(ratio('page', 'native'))}; the run on the page's thread: /node alone ` +
              `${pct(ratio('page, run on its own thread', 'node alone'))}, /native ` +
              `${pct(ratio('page, run on its own thread', 'native'))}; the worker against the page's ` +
              `thread ${pct(ratio('page', 'page, run on its own thread'))}`);
  // In CPU time: the run's thread against node alone and native, and the browser's other threads
  // beside it (what they take from a machine with no core to spare).
  const cpuRatio = (a, b) => median(cpuRates[a].map((rate, i) => rate / cpuRates[b][i]));
  console.log(`ticks per CPU second (median): ${kinds.map(([name]) => `${name} ${median(cpuRates[name]).toFixed(0)}`).join(', ')}; ` +
              `the page's run thread/node alone ${pct(cpuRatio('page', 'node alone'))}, /native ${pct(cpuRatio('page', 'native'))}; ` +
              `on the page's thread /node alone ${pct(cpuRatio('page, run on its own thread', 'node alone'))}`);
  console.log(`the browser's other threads took beside the run's (median of its CPU time): the page ` +
              `${pct(median(others.page))}, without the chart ${pct(median(others['page without the chart']))}, ` +
              `the run on the page's thread ${pct(median(others['page, run on its own thread']))}`);
  console.log(`the live chart: round by round ${((ratio('page', 'page without the chart') - 1) * 100).toFixed(1)} % ` +
              `(median); its own work on the page's thread ${(median(chartShares) * 100).toFixed(1)} % of the run (median)`);
  }

  // Turn by turn with the run in its worker and on the page's thread.
  const firsts = {worker: [], page: []};
  for (let i = 0; i < 2 * loads; i++) {
    const where = i % 2 === 0 ? 'worker' : 'page';
    const page = await browser.newPage();
    watchPage(page, problems);
    await page.goto(`${server.url}index.html?program=colony&start=1${where === 'page' ? '&worker=0' : ''}`);
    await page.waitForFunction(() => app.firstDrawMs !== null, {timeout: 20_000});
    firsts[where].push(await page.evaluate(() => ({first: app.firstDrawMs, ready: app.readyMs})));
    await page.focus('#screen');
    await page.keyboard.press('q');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000});
    await page.close();
  }
  for (const where of ['worker', 'page']) {
    console.log(`first frame after opening the page, the run ${where === 'worker' ? 'in its worker' : 'on the page\'s thread'} ` +
                `(ms, median of ${loads}): ${median(firsts[where].map((f) => f.first)).toFixed(0)} ` +
                `(${Math.min(...firsts[where].map((f) => f.first)).toFixed(0)}-${Math.max(...firsts[where].map((f) => f.first)).toFixed(0)}; program loaded at ` +
                `${median(firsts[where].map((f) => f.ready)).toFixed(0)}; ${load()})`);
  }

  let bytes = 0, gzipped = 0;
  const files = fs.readdirSync(o.web).filter((f) => fs.statSync(path.join(o.web, f)).isFile());
  for (const f of files) {
    const data = fs.readFileSync(path.join(o.web, f));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, {level: 9}).length;
  }
  console.log(`page and programs: ${files.length} files, ${(bytes / 1024).toFixed(0)} KiB ` +
              `(${(gzipped / 1024).toFixed(0)} KiB gzipped): ${files.join(' ')}`);
  // What a visit with one program loads: the page's own files and that program's two.
  const kOthers = ['colony', 'colonyfix', 'forage'];
  for (const program of kOthers) {
    const own = files.filter((f) => !kOthers.some((p) => p !== program && f.startsWith(p + '.')));
    const size = own.reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(path.join(o.web, f)), {level: 9}).length, 0);
    console.log(`the page with ${program} alone: ${(size / 1024).toFixed(0)} KiB gzipped`);
  }

  if (ensembleRuns > 0) await ensembleRounds({browser, url: server.url, native: o.native, rounds, runs: ensembleRuns,
                        ticks: ensembleTicks, watch: (page) => watchPage(page, problems)});
  if (problems.length) console.log('problems in the page:\n  ' + problems.join('\n  '));
} finally {
  await close();
  await server.close();
}
process.exit(problems.length ? 1 : 0);
