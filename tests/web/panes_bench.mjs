// What stepping side-by-side panes together costs: colony runs flat out on the page, one run
// alone and 2, 3 and 4 panes (the same seed; B, C, D with another HunterLifeSpan), in turns,
// each run's ticks a second over its whole run as the page measures it; and the frames drawn.
//   node tests/web/panes_bench.mjs [--web DIR] [--ticks N] [--rounds R]   (?worker=0 with WEB_RUN_THREAD=page)
import os from 'node:os';
import {launchBrowser, options, startServer, watchPage} from './harness.mjs';

const o = options();
const arg = (name, fallback) => {
  const at = o.rest.indexOf(name);
  return at >= 0 ? Number(o.rest[at + 1]) : fallback;
};
const ticks = arg('--ticks', 5000), rounds = arg('--rounds', 3);
const kPanes = [1, 2, 3, 4];
const problems = [];
const server = await startServer(o.web, '/colony/');
const {browser, close} = await launchBrowser();
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
try {
  console.log(`# ${await browser.version()}, colony seed 1, ${ticks} ticks flat out, ${rounds} rounds; ` +
              `load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
  const rates = new Map(kPanes.map((n) => [n, []])), frames = new Map(kPanes.map((n) => [n, []]));
  for (let round = 0; round < rounds; round++) {
    for (const n of kPanes) {
      const page = await browser.newPage();
      await page.setViewport({width: 1400, height: 1000});
      watchPage(page, problems);
      const changes = ['B.HunterLifeSpan=300', 'C.HunterLifeSpan=900', 'D.HunterLifeSpan=450'].slice(0, n - 1);
      await page.goto(`${server.url}?program=colony&seed=1&ticks=${ticks}&panes=${n}&${changes.join('&')}&start=1`);
      await page.waitForFunction(() => app.state === 'ended', {timeout: 600_000, polling: 200});
      const r = await page.evaluate(() => ({seconds: app.result.seconds, steps: app.result.steps,
                                            frames: app.panesView.ticksDrawn.length}));
      rates.get(n).push(r.steps / r.seconds);
      frames.get(n).push(r.frames / r.seconds);
      await page.close();
    }
  }
  const alone = median(rates.get(1));
  for (const n of kPanes) {
    const rate = median(rates.get(n));
    console.log(`${n === 1 ? 'one run alone' : `${n} panes`}: ${Math.round(rate).toLocaleString('en')} ticks/s ` +
                `(${rates.get(n).map((r) => Math.round(r)).join(', ')})` +
                (n > 1 ? `, ${Math.round(100 * rate / alone)} % of the run alone, ` +
                         `${Math.round(median(frames.get(n)))} sets of pictures drawn a second` : ''));
  }
  if (problems.length) console.log(`problems: ${problems.join(' | ')}`);
} finally {
  await close();
  await server.close();
}
