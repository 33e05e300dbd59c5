// Runs per minute of the page's ensembles against native --runs on as many threads (bench.mjs):
// colonyfix, seeds 1-R, T ticks each, the page on one worker per core the browser reports and
// native --jobs the same, in turns (the machine's load drifts).
import path from 'node:path';
import {runNative} from './harness.mjs';

// The middle figure of a few (the upper of the middle two of an even count).
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function ensembleRounds({browser, url, native, rounds, runs, ticks, watch}) {
  const page = await browser.newPage();
  watch(page);
  await page.goto(`${url}index.html?program=colonyfix&seed=1&ticks=${ticks}`);
  await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
  const jobs = await page.evaluate(() => navigator.hardwareConcurrency);
  const pageRates = [], nativeRates = [];
  for (let r = 0; r < rounds; r++) {
    const started = performance.now();
    const run = await runNative(path.join(native, 'colonyfix'),
        ['--headless', '--runs', String(runs), '--jobs', String(jobs), '--seed', '1', '--ticks', String(ticks)]);
    const nativeSeconds = (performance.now() - started) / 1000;
    if (run.code !== 0) throw new Error(`native ensemble: exit ${run.code} ${run.stderr}`);
    const got = await page.evaluate(async (runs) => {
      document.getElementById('ensemble-runs').value = String(runs);
      const result = await app.ensemble.start();
      return {seconds: result.seconds, done: result.runs.length, codes: result.runs.filter((x) => x.code !== 0).length};
    }, runs);
    if (got.done !== runs || got.codes !== 0) throw new Error(`page ensemble: ${JSON.stringify(got)}`);
    nativeRates.push(runs * 60 / nativeSeconds);
    pageRates.push(runs * 60 / got.seconds);
    console.log(`ensemble round ${r + 1}: native ${nativeRates[r].toFixed(0)} runs/min ` +
                `(${nativeSeconds.toFixed(2)} s), page ${pageRates[r].toFixed(0)} runs/min ` +
                `(${got.seconds.toFixed(2)} s), page/native ${(pageRates[r] / nativeRates[r] * 100).toFixed(0)} %`);
  }
  await page.close();
  const n = median(nativeRates), p = median(pageRates);
  console.log(`ensembles, ${runs} runs of ${ticks} ticks on ${jobs} threads (median): native ` +
              `${n.toFixed(0)} runs/min, page ${p.toFixed(0)} runs/min, page/native ${(p / n * 100).toFixed(0)} %`);
  return {native: n, page: p, jobs};
}
