// The page's goal figures, measured in headless chromium against the native build:
//   node bench.mjs [--web DIR] [--native DIR] [--rounds N] [--ticks N] [--loads N]
//                  [--ensemble-runs R] [--ensemble-ticks T]
// - ticks/s of the standard scenario (colonyfix, seed 1, 20,000 ticks) in the page and in the
//   native headless build, run in turns (the machine's load drifts), and their ratio; in the
//   page with the live chart shown and hidden, and what the chart costs;
// - the first frame: from opening the page (?start=1) to the program's first picture;
// - the size of everything the page loads;
// - ensembles: runs per minute in the page's workers against native --runs on as many threads.
import fs from 'node:fs';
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

const server = await startServer(o.web);
const {browser, close} = await launchBrowser();
const problems = [];
try {
  console.log(`# ${await browser.version()}; colonyfix --seed 1 --ticks ${ticks}, ${rounds} rounds`);
  const nativeRates = [], pageRates = [], bareRates = [], chartShares = [];
  // A run of the page, the chart shown (the page's default) or hidden.
  const pageRun = async (chart) => {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 1000});
    watchPage(page, problems);
    await page.goto(`${server.url}index.html?program=colonyfix&seed=1&ticks=${ticks}`);
    await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
    if (!chart) await page.click('#show-chart');
    await page.click('#start');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 600_000, polling: 250});
    const run = await page.evaluate(() => ({...app.result, chartMs: app.chartMs}));
    await page.close();
    if (run.code !== 0 || run.steps !== ticks) throw new Error(`page run: ${JSON.stringify(run)}`);
    return run;
  };
  for (let r = 0; r < rounds; r++) {
    const native = await runNative(path.join(o.native, 'colonyfix'),
                                   ['--headless', '--seed', '1', '--ticks', String(ticks)]);
    if (native.code !== 0) throw new Error(`native run: exit ${native.code} ${native.stderr}`);
    nativeRates.push(ticks / (native.ms / 1000));
    // With the chart and without, in turns that swap who goes first, as the load drifts.
    let run, bare;
    if (r % 2 === 0) {
      run = await pageRun(true);
      bare = await pageRun(false);
    } else {
      bare = await pageRun(false);
      run = await pageRun(true);
    }
    pageRates.push(run.steps / run.seconds);
    bareRates.push(bare.steps / bare.seconds);
    chartShares.push(run.chartMs / (run.seconds * 1000));
    console.log(`round ${r + 1}: native ${nativeRates[r].toFixed(0)} ticks/s ` +
                `(${(native.ms / 1000).toFixed(2)} s), page ${pageRates[r].toFixed(0)} ticks/s ` +
                `(${run.seconds.toFixed(2)} s), page/native ${(pageRates[r] / nativeRates[r] * 100).toFixed(0)} %, ` +
                `page without the chart ${bareRates[r].toFixed(0)} ticks/s; the chart's own work ` +
                `on the page's thread ${(chartShares[r] * 100).toFixed(1)} % of the run`);
  }
  const n = median(nativeRates), p = median(pageRates), b = median(bareRates);
  console.log(`ticks/s (median): native ${n.toFixed(0)}, page ${p.toFixed(0)}, ` +
              `page/native ${(p / n * 100).toFixed(0)} %`);
  // Each round runs the two pages one after the other: the ratio of a round's pair is what the
  // drifting load touches least.
  const ratio = median(pageRates.map((rate, i) => rate / bareRates[i]));
  console.log(`the live chart: page ${p.toFixed(0)} ticks/s with it, ${b.toFixed(0)} without; ` +
              `round by round ${((ratio - 1) * 100).toFixed(1)} % (median); its own work on the ` +
              `page's thread ${(median(chartShares) * 100).toFixed(1)} % of the run (median)`);

  const firsts = [];
  for (let i = 0; i < loads; i++) {
    const page = await browser.newPage();
    watchPage(page, problems);
    await page.goto(`${server.url}index.html?program=colony&start=1`);
    await page.waitForFunction(() => app.firstDrawMs !== null, {timeout: 20_000});
    firsts.push(await page.evaluate(() => ({first: app.firstDrawMs, ready: app.readyMs})));
    await page.focus('#screen');
    await page.keyboard.press('q');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000});
    await page.close();
  }
  console.log(`first frame after opening the page (ms, median of ${loads}): ` +
              `${median(firsts.map((f) => f.first)).toFixed(0)} (program loaded at ` +
              `${median(firsts.map((f) => f.ready)).toFixed(0)})`);

  let bytes = 0, gzipped = 0;
  const files = fs.readdirSync(o.web).filter((f) => fs.statSync(path.join(o.web, f)).isFile());
  for (const f of files) {
    const data = fs.readFileSync(path.join(o.web, f));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, {level: 9}).length;
  }
  console.log(`page and programs: ${files.length} files, ${(bytes / 1024).toFixed(0)} KiB ` +
              `(${(gzipped / 1024).toFixed(0)} KiB gzipped): ${files.join(' ')}`);

  await ensembleRounds({browser, url: server.url, native: o.native, rounds, runs: ensembleRuns,
                        ticks: ensembleTicks, watch: (page) => watchPage(page, problems)});
  if (problems.length) console.log('problems in the page:\n  ' + problems.join('\n  '));
} finally {
  await close();
  await server.close();
}
process.exit(problems.length ? 1 : 0);
