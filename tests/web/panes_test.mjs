// Side by side in the browser: panes of one colony seed with their own parameters against the
// native runs with those parameters, the lock-step, the keys on a pane, the link that restores
// every pane (and today's one-pane links), and a phone's stacked panes.
//   node panes_test.mjs [--web DIR] [--native DIR]      (tools/run_web_tests.sh builds both first)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {kPageThread, kSourceDir, launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';
import {checks, differing, fromBase64, nativeSnapshot, rowsOf, runChecks, setForm, statusWhere} from './page.mjs';
import {decodeGif} from '../../web/gif.js';
import {decodeIndexedPng} from './png.mjs';

const o = options();
const {check, tally} = checks(10);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-panes-'));
const screens = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-panes-screens-'));
const shipped = fs.readFileSync(path.join(kSourceDir, 'data/drive_c/apps/msoffice/access/antdata.dat'), 'utf8')
    .trim().split(/\s+/);
const kNames = ['BugLifeSpan', 'CubLifeSpan', 'SlaveLifeSpan', 'HunterLifeSpan', 'SlaveMatureAge',
                'HunterMatureAge', 'SlaveGestation', 'HunterGestation', 'SlaveLitter', 'HunterLitter',
                'HunterSightRange'];

// A native headless colony run with the shipped parameters but `changes`: its final screen and
// its statistics rows.
async function native(seed, ticks, changes, tag) {
  const values = kNames.map((n, i) => changes[n] ?? shipped[i]);
  const params = path.join(tmp, `${tag}.dat`);
  fs.writeFileSync(params, `${values.slice(0, 4).join(' ')}\n${values.slice(4, 8).join(' ')}\n${values.slice(8).join(' ')}\n`);
  const png = path.join(tmp, `${tag}.png`), csv = path.join(tmp, `${tag}.csv`);
  const run = await runNative(path.join(o.native, 'colony'), ['--headless', '--seed', seed, '--ticks', String(ticks),
                                                              '--params', params, '--snapshot', png, '--stats', csv]);
  if (run.code !== 0) throw new Error(`native colony ${tag}: exit ${run.code} ${run.stderr}`);
  return {screen: decodeIndexedPng(fs.readFileSync(png)).indices, rows: rowsOf(fs.readFileSync(csv, 'utf8'))};
}

// Each pane's picture as shown (palette indices), the tick it is of, and once the run has ended
// its downloads.
async function panesShown(page) {
  return page.evaluate(async () => {
    const toBase64 = (u8) => {
      let s = '';
      for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode(...u8.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const {kPalette} = await import('./constants.js');
    const index = new Map(kPalette.map((rgb, i) => [rgb, i]));
    const out = [];
    for (const section of document.querySelectorAll('#panes-box .pane')) {
      const canvas = section.querySelector('canvas');
      const rgba = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
      const indices = new Uint8Array(640 * 480);
      for (let i = 0; i < indices.length; i++) {
        indices[i] = index.get((rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2]) ?? 255;
      }
      const png = section.querySelector('a.pane-png'), csv = section.querySelector('a.pane-csv');
      out.push({
        canvas: toBase64(indices),
        png: png ? toBase64(new Uint8Array(await (await fetch(png.href)).arrayBuffer())) : null,
        pngName: png?.download ?? null,
        csv: csv ? await (await fetch(csv.href)).text() : null,
        legend: section.querySelector('.pane-legend').textContent,
      });
    }
    return {panes: out, ticks: app.panes?.panes.map((p) => p.shownTick)};
  });
}

const problems = [];
const server = await startServer(o.web, '/colony/');
const {browser, close} = await launchBrowser();
const openPage = async (query = '', viewport = {width: 1400, height: 1000}) => {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  watchPage(page, problems);
  await page.goto(server.url + (query ? '?' + query : ''));
  // (A link with start=1 is running or has ended by then.)
  await page.waitForFunction(() => app.state !== 'loading', {timeout: 20_000});
  return page;
};
const ended = (page, runs) => page.waitForFunction((runs) => app.state === 'ended' && app.runs > runs,
                                                   {timeout: 120_000}, runs);

await runChecks({check, tally}, problems, async () => {
  console.log(`# ${await browser.version()}, page at ${server.url}${kPageThread ? ', runs on the page\'s thread' : ''}, ` +
              `screenshots in ${screens}`);

  // -- Two panes, HunterLifeSpan changed in B: paused mid-run both show the same tick, each the
  // native run's screen there; at the end each pane's screen, PNG and rows are the native run's.
  {
    const page = await openPage();
    await page.click('input[name=program][value=colony]');
    await setForm(page, {seed: '5', ticks: '800'});
    await page.select('#panes', '2');
    await page.type('#pane-B-HunterLifeSpan', '300');
    // At most 250 ticks a second to begin with, flat out after the pause.
    const speedTo = (index) => page.evaluate((index) => {
      const slider = document.getElementById('speed');
      slider.value = String(index);
      slider.dispatchEvent(new Event('input'));
    }, index);
    await speedTo(4);
    // Started paused and stepped to tick 150 one tick at a time: a Pause clicked once the run
    // had passed 150 could reach it only after its end on a loaded machine.
    await page.evaluate(() => { app.start({paused: true}); });
    await statusWhere(page, 's => s.step === 0 && s.paused', 60_000);
    await page.evaluate(() => { for (let i = 0; i < 150; i++) app.panes.step(); });
    const paused = await statusWhere(page, 's => s.step === 150 && s.paused', 60_000);
    // The pictures of the tick the pause took effect at are drawn at the next frame.
    await page.waitForFunction((t) => app.panesView.ticksDrawn.at(-1)?.every((x) => x === t), {timeout: 10_000},
                               paused.step);
    const mid = await panesShown(page);
    const [midA, midB] = await Promise.all([native('5', paused.step, {}, 'midA'),
                                            native('5', paused.step, {HunterLifeSpan: '300'}, 'midB')]);
    check(`paused at tick ${paused.step}, both panes show that tick, each the native run's screen there`,
          mid.ticks.every((t) => t === paused.step) && differing(fromBase64(mid.panes[0].canvas), midA.screen) === 0 &&
              differing(fromBase64(mid.panes[1].canvas), midB.screen) === 0,
          `ticks ${mid.ticks}, ${differing(fromBase64(mid.panes[0].canvas), midA.screen)} and ` +
          `${differing(fromBase64(mid.panes[1].canvas), midB.screen)} pixels differ`);
    check('each pane\'s legend has the counts of its own row at that tick',
          mid.panes.every((p, i) => {
            const row = (i === 0 ? midA : midB).rows.at(-1).split(',');
            return p.legend === `bugs ${Number(row[3]).toLocaleString('en')}cubs ${Number(row[4]).toLocaleString('en')}` +
                                `slaves ${Number(row[5]).toLocaleString('en')}hunters ${Number(row[6]).toLocaleString('en')}`;
          }), mid.panes.map((p) => p.legend).join(' | '));
    for (let i = 0; i < 3; i++) await page.click('#step');
    const stepped = await statusWhere(page, `s => s.step === ${paused.step + 3}`).catch(() => null);
    await page.waitForFunction((t) => app.panesView.ticksDrawn.at(-1)?.every((x) => x === t), {timeout: 10_000},
                               paused.step + 3).catch(() => {});
    const after = await page.evaluate(() => app.panesView.ticksDrawn.at(-1));
    check('Step three times: every pane three ticks on, paused', stepped?.paused && after.every((t) => t === paused.step + 3),
          JSON.stringify({stepped, after}));
    // Save run: every pane's checkpoint of the tick they stand at, under each pane.
    await page.click('#save-run');
    await page.waitForFunction(() => document.querySelectorAll('#panes-box a.pane-run').length === 2, {timeout: 20_000})
        .catch(() => {});
    const savedRuns = await page.evaluate(async () => Promise.all([...document.querySelectorAll('#panes-box a.pane-run')]
        .map(async (a) => ({name: a.download, bytes: Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()))}))));
    await speedTo(6);
    const flat = await statusWhere(page, 's => s.speed === 0').catch(() => null);
    check('the speed slider sets every pane flat out', flat !== null && flat.paused, JSON.stringify(flat));
    await page.click('#pause');
    await ended(page, 0);
    const [endA, endB] = await Promise.all([native('5', 800, {}, 'endA'), native('5', 800, {HunterLifeSpan: '300'}, 'endB')]);
    const end = await panesShown(page);
    // Each saved run goes on natively to the native straight run of its pane's parameters.
    const resumed = [];
    for (const [i, saved] of savedRuns.entries()) {
      const file = path.join(tmp, saved.name), png = path.join(tmp, `resumed-${i}.png`);
      fs.writeFileSync(file, Uint8Array.from(saved.bytes));
      const ran = await runNative(path.join(o.native, 'colony'), ['--headless', '--resume', file, '--ticks', '800', '--snapshot', png]);
      resumed.push(ran.code === 0 ? differing(decodeIndexedPng(fs.readFileSync(png)).indices, [endA, endB][i].screen) : `exit ${ran.code} ${ran.stderr}`);
    }
    const endRuns = await page.evaluate(() => [...document.querySelectorAll('#panes-box a.pane-run')].map((a) => a.download));
    check('Save run while paused gives each pane\'s checkpoint of that tick, which the native program resumes to the ' +
          'pane\'s straight run; at the end each pane offers its last',
          savedRuns.map((r) => r.name).join() === `colony-seed5-A-tick${paused.step + 3}.ckpt,colony-seed5-B-tick${paused.step + 3}.ckpt` &&
              resumed.every((d) => d === 0) && endRuns.join() === 'colony-seed5-A-tick800.ckpt,colony-seed5-B-tick800.ckpt',
          JSON.stringify({saved: savedRuns.map((r) => r.name), resumed, endRuns}));
    const result = await page.evaluate(() => ({result: app.result, frames: app.panesView.ticksDrawn,
                                               exit: document.getElementById('exit-code').textContent}));
    const apart = result.frames.filter((t) => t.some((x) => x !== t[0]));
    check(`in lock-step: at each of ${result.frames.length} frames drawn both pictures were of the same tick`,
          result.frames.length > 5 && apart.length === 0, JSON.stringify(apart.slice(0, 5)));
    check('both panes ran 800 ticks and ended with exit 0',
          result.result.panes.every((p) => p.code === 0 && p.steps === 800) && result.exit === '0',
          JSON.stringify(result.result.panes.map((p) => [p.name, p.code, p.steps])));
    for (const [i, ref, what] of [[0, endA, 'A (the file)'], [1, endB, 'B (HunterLifeSpan 300)']]) {
      const p = end.panes[i];
      const png = p.png && decodeIndexedPng(fromBase64(p.png)).indices;
      check(`pane ${what}: its picture and its PNG equal the native run's screen, pixel for pixel`,
            differing(fromBase64(p.canvas), ref.screen) === 0 && differing(png, ref.screen) === 0,
            `${differing(fromBase64(p.canvas), ref.screen)} / ${differing(png, ref.screen)} differ, ${p.pngName}`);
      const rows = p.csv ? rowsOf(p.csv) : [];
      check(`pane ${what}: its statistics are the native run's rows, row for row`,
            rows.length === ref.rows.length && rows.every((r, j) => r === ref.rows[j]) && /^# command colony /m.test(p.csv),
            `${rows.length} rows against ${ref.rows.length}`);
    }
    check('the two panes differ (HunterLifeSpan changes the run)', differing(endA.screen, endB.screen) > 0);
    const said = await page.$eval('#panes-chart-said', (e) => e.textContent);
    const last = (ref) => ref.rows.at(-1).split(',');
    check('the chart\'s text alternative gives both panes\' last counts',
          said.startsWith('tick 800: A: bugs ') && said.includes(`; B: bugs ${Number(last(endB)[3]).toLocaleString('en')}, `) &&
              said.includes(`A: bugs ${Number(last(endA)[3]).toLocaleString('en')}, `), said);

    const chartFile = await page.evaluate(async () => {
      const svg = document.getElementById('chart-svg'), png = document.getElementById('chart-png');
      await new Promise((resolve) => setTimeout(resolve, 0));
      return {svgName: svg.hidden ? null : svg.download, pngName: png.hidden ? null : png.download,
              svg: svg.hidden ? '' : await (await fetch(svg.href)).text()};
    });
    const dashes = new Set([...chartFile.svg.matchAll(/stroke-dasharray="([^"]+)"/g)].map((m) => m[1]));
    check('the panes\' chart is a download as SVG and PNG, B\'s lines dashed in it',
          chartFile.svgName === 'colony-seed5-panes-chart-time-log.svg' &&
              chartFile.pngName === 'colony-seed5-panes-chart-time-log.png' && dashes.size === 1 &&
              chartFile.svg.includes('<path'), JSON.stringify({...chartFile, svg: chartFile.svg.length, dashes: [...dashes]}));

    // The link holds every pane; opened, it restores them and runs the same.
    // Record: each pane's ticks 0 to 300 as a GIF under it, the frames of the native --record with
    // its parameters, index for index.
    const recorded = await page.evaluate(async () => {
      const r = await app.record({from: 0, to: 300});
      const toBase64 = (u8) => {
        let text = '';
        for (let i = 0; i < u8.length; i += 0x8000) text += String.fromCharCode(...u8.subarray(i, i + 0x8000));
        return btoa(text);
      };
      return {said: document.getElementById('record-said').textContent,
              panes: r?.panes.map((m) => ({name: m.name, frames: m.frames, bytes: toBase64(m.bytes)})) ?? null,
              links: [...document.querySelectorAll('#panes-box a.pane-gif')].map((a) => a.download)};
    });
    const gifDiffers = [];
    for (const [i, changes] of [{}, {HunterLifeSpan: '300'}].entries()) {
      const values = kNames.map((n, j) => changes[n] ?? shipped[j]);
      const params = path.join(tmp, `rec${i}.dat`), file = path.join(tmp, `rec${i}.gif`);
      fs.writeFileSync(params, `${values.slice(0, 4).join(' ')}\n${values.slice(4, 8).join(' ')}\n${values.slice(8).join(' ')}\n`);
      const ran = await runNative(path.join(o.native, 'colony'), ['--headless', '--seed', '5', '--ticks', '300', '--params', params,
                                                                  '--record', file]);
      const ours = recorded.panes?.[i] ? decodeGif(fromBase64(recorded.panes[i].bytes)).frames : [];
      const theirs = ran.code === 0 ? decodeGif(fs.readFileSync(file)).frames : [];
      const bad = ours.findIndex((f, k) => !theirs[k] || f.rgb.some((c, j) => c !== theirs[k].rgb[j]));
      gifDiffers.push(ran.code !== 0 ? `native exit ${ran.code}` : ours.length !== theirs.length
          ? `${ours.length} frames, natively ${theirs.length}` : bad >= 0 ? `frame ${bad} differs` : '');
    }
    check('Record gives each pane\'s ticks 0 to 300 as a GIF under it, the native --record\'s frames with its parameters',
          gifDiffers.every((d) => d === '') && recorded.links.join() === 'colony-seed5-A-ticks0-300.gif,colony-seed5-B-ticks0-300.gif',
          JSON.stringify({gifDiffers, links: recorded.links, said: recorded.said}));
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    const q = new URL(link).searchParams;
    check('Copy link holds the panes and what B changes, nothing more of B',
          q.get('panes') === '2' && q.get('B.HunterLifeSpan') === '300' &&
              [...q.keys()].filter((k) => k.startsWith('B.')).length === 1 && q.get('HunterLifeSpan') === shipped[3],
          link);
    await page.close();
    const again = await openPage(new URL(link).search.slice(1) + '&start=1');
    await ended(again, 0);
    const restored = await again.evaluate(() => ({panes: document.getElementById('panes').value,
                                                  b: document.getElementById('pane-B-HunterLifeSpan').value,
                                                  result: app.result.panes}));
    const shown = await panesShown(again);
    check('the link opened restores both panes and runs them to the same screens',
          restored.panes === '2' && restored.b === '300' && restored.result.length === 2 &&
              differing(fromBase64(shown.panes[0].canvas), endA.screen) === 0 &&
              differing(fromBase64(shown.panes[1].canvas), endB.screen) === 0,
          JSON.stringify(restored));
    await again.close();
  }

  // -- forage side by side, each pane its own population, from a link that holds them all: every
  // picture drawn shows both panes at one pass; at the end each pane's screen and PNG are the
  // native run's with its population; the page's own link gives them back.
  {
    const link = 'program=forage&seed=3&ticks=300&population=300&panes=2&B.population=40';
    // (At 250 passes a second, so that there are pictures drawn on the way.)
    const page = await openPage(link + '&speed=250&start=1');
    // (One after the other: the references' file is named by the arguments alone.)
    const forage = (population, passes) => nativeSnapshot(path.join(o.native, 'forage'),
                                                          ['--seed', '3', '--ticks', String(passes)], tmp, `${population}\n`);
    await ended(page, 0);
    const end = await panesShown(page);
    const endA = await forage(300, 300), endB = await forage(40, 300);
    const drawn = await page.evaluate(() => app.panesView.ticksDrawn);
    const form = await page.evaluate(async () => {
      document.getElementById('copy-link').click();
      await new Promise((r) => setTimeout(r, 50));
      return {population: document.getElementById('population').value,
              cell: document.getElementById('pane-B-population')?.value ?? null,
              link: new URL(document.getElementById('link').value).search.slice(1),
              chart: document.getElementById('panes-chart').hidden, result: app.result};
    });
    const sameAs = (pane, screen) => pane.png && differing(decodeIndexedPng(Buffer.from(pane.png, 'base64')).indices, screen) === 0 &&
                                      differing(fromBase64(pane.canvas), screen) === 0;
    check('at the end (pass 300) each forage pane\'s screen and PNG are its native run\'s; no chart, no CSV',
          form.result.code === 0 && form.result.panes.map((p) => p.population).join() === '300,40' &&
              sameAs(end.panes[0], endA) && sameAs(end.panes[1], endB) &&
              end.panes.every((p) => p.csv === null) && form.chart && end.panes[1].pngName === 'forage-seed3-B.png' &&
              differing(endA, endB) > 0,
          JSON.stringify({code: form.result.code, names: end.panes.map((p) => p.pngName), legends: end.panes.map((p) => p.legend)}));
    const keys = (q) => [...new URLSearchParams(q)].filter(([k]) => ['program', 'seed', 'ticks', 'population', 'panes', 'B.population'].includes(k))
        .map(([k, v]) => `${k}=${v}`).sort().join('&');
    check('every picture of the forage panes drawn shows both at one pass',
          drawn.length > 0 && drawn.every(([a, b]) => a === b), `${drawn.length} drawn, ` +
          JSON.stringify(drawn.filter(([a, b]) => a !== b).slice(0, 3)));
    check('the link restores every pane\'s population, and Copy link gives it back',
          form.population === '300' && form.cell === '40' && keys(form.link) === keys(link), JSON.stringify(form));
    await page.close();

    // Until a key: a key typed on a pane stops every pane's ants at one pass, and then Enter ends
    // every pane there, as forage reads its closing line.
    {
      const page = await openPage('program=forage&seed=2&population=300&panes=2&B.population=40&speed=250&start=1');
      await statusWhere(page, 's => s.step >= 50', 60_000);
      await page.focus('#pane-screen-A');
      await page.keyboard.press('x');
      const stopped = await page.waitForFunction(() => app.reading && /stopped/.test(document.getElementById('state').textContent) &&
                                                       document.getElementById('state').textContent,
                                                 {timeout: 20_000}).then((h) => h.jsonValue(), () => null);
      await page.keyboard.press('Enter');
      const done = await page.waitForFunction(() => app.state === 'ended' && app.result.panes, {timeout: 20_000})
          .then((h) => h.jsonValue(), () => null);
      check('x on a forage pane stops both panes\' ants, the status says Enter ends them, and Enter ends both at one pass',
            stopped === '2 panes in step, the ants have stopped: Enter on a pane\'s screen ends forage' && done !== null &&
                done.every((p) => p.code === 0 && p.steps === done[0].steps && p.steps >= 50),
            JSON.stringify({stopped, done: done?.map((p) => [p.code, p.steps])}));
      await page.close();
    }

    // What the panes refuse: pane A with no population (the page types each), one the program
    // would never step, one that is no number; in a link too.
    const refusals = [
      {query: 'program=forage&seed=3&ticks=50&panes=2&B.population=40&start=1', id: 'error-population',
       error: /each pane needs its population/},
      {query: 'program=forage&seed=3&ticks=50&population=5000&panes=2&start=1', id: 'error-population',
       error: /"5000" is not a whole number of ants from 0 to 3,098 \(a larger population never steps\)/},
      {query: 'program=forage&seed=3&ticks=50&population=30&panes=2&B.population=4x&start=1', id: 'error-panes',
       error: /B.population "4x" is not a whole number of ants from 0 to 3,098/},
    ];
    for (const c of refusals) {
      const page = await openPage(c.query);
      await page.waitForFunction((id) => document.getElementById(id).textContent !== '', {timeout: 10_000}, c.id)
          .catch(() => {});
      const got = await page.evaluate((id) => ({runs: app.runs, state: app.state, error: document.getElementById(id).textContent}), c.id);
      check(`?${c.query}: refused (${c.id}), nothing ran`, got.runs === 0 && got.state !== 'running' && c.error.test(got.error),
            JSON.stringify(got));
      await page.close();
    }
  }

  // -- Links: one-pane links are as before; a count or a pane key the form would refuse is shown
  // refused and nothing starts.
  {
    const cases = [
      {query: 'program=colony&seed=3&ticks=50&start=1', runs: 1, panes: '1', error: ''},
      {query: 'program=colony&seed=3&ticks=50&panes=5&start=1', runs: 0, error: 'the link\'s panes "5" is none of 1 to 4'},
      {query: 'program=colony&seed=3&ticks=50&panes=2&C.HunterLifeSpan=300&start=1', runs: 0,
       error: 'the link has no pane C (panes=2)'},
      {query: 'program=colony&seed=3&ticks=50&panes=3&B.HunterLifeSpan=abc&start=1', runs: 0,
       error: 'B.HunterLifeSpan "abc" is not one number the colony reads'},
      {query: 'program=colony&seed=3&ticks=50&panes=2&panes=3&start=1', runs: 0, error: 'panes is given twice in the link'},
    ];
    for (const c of cases) {
      const page = await openPage(c.query);
      if (c.runs) await ended(page, 0);
      const got = await page.evaluate(() => ({runs: app.runs, panes: document.getElementById('panes').value,
                                              error: document.getElementById('error-panes').textContent,
                                              single: !document.getElementById('screen-box').hidden}));
      check(`?${c.query}: ${c.runs ? 'runs as one pane, as before' : 'refused under the panes, nothing started'}`,
            got.runs === c.runs && got.error === c.error && (!c.runs || (got.panes === c.panes && got.single)),
            JSON.stringify(got));
      await page.close();
    }
  }

  // -- Keys on a pane: the page's own keys pass by, Space pauses every pane, "." steps every
  // pane, any other key typed ends every pane at the same tick.
  {
    const page = await openPage('program=colony&seed=2&panes=3&B.HunterLifeSpan=300&C.BugLifeSpan=700');
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 100', 60_000);
    for (const k of ['Tab', 'Escape', 'ArrowLeft', 'PageDown', 'Home']) {
      await page.focus('#pane-screen-B');
      await page.keyboard.press(k);
    }
    await page.focus('#pane-screen-C');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    const before = await page.evaluate(() => app.status.step);
    await statusWhere(page, `s => s.step > ${before}`);
    check('Tab, Escape, the arrows, Page Down, Home and Ctrl+C on a pane leave the panes running',
          await page.evaluate(() => app.state === 'running'));
    await page.focus('#pane-screen-B');
    await page.keyboard.press('Space');
    const paused = await statusWhere(page, 's => s.paused');
    await page.keyboard.press('.');
    const stepped = await statusWhere(page, `s => s.step === ${paused.step + 1}`).catch(() => null);
    const ticks = await page.evaluate(() => app.panes.panes.map((p) => p.shownTick));
    check('Space on pane B pauses all three panes; "." steps all of them one tick',
          stepped !== null && ticks.length === 3 && ticks.every((t) => t === paused.step + 1), JSON.stringify(ticks));
    // A click on an individual on pane C inspects it there, at the tick shown (out of the panel
    // and the bands, which are drawn in the kinds' colours too).
    const someone = await page.evaluate(async () => {
      const {kIndividualColours} = await import('./constants.js');
      const colours = new Set(kIndividualColours.colony), pixels = app.panes.panes[2].pixels;
      for (let y = 110; y < 280; y++) {
        for (let x = 10; x < 630; x++) if (colours.has(pixels[y * 640 + x])) return {x, y};
      }
      return null;
    });
    const box = await page.$eval('#pane-screen-C', (e) => e.getBoundingClientRect().toJSON());
    await page.mouse.click(box.left + (someone.x + 0.5) * box.width / 640, box.top + (someone.y + 0.5) * box.height / 480);
    const seen = await page.waitForFunction(() => app.inspection?.pane === 'C' && app.inspection, {timeout: 10_000})
        .then((h) => h.jsonValue(), () => null);
    check('a click on pane C inspects the individual there, at the tick shown',
          seen !== null && seen.tick === paused.step + 1 && seen.x === someone.x && seen.y === someone.y &&
              seen.individuals.length > 0 && (await page.$eval('#inspector', (e) => e.textContent)).startsWith('pane C, tick '),
          JSON.stringify({someone, seen: seen && {tick: seen.tick, x: seen.x, y: seen.y, n: seen.individuals.length}}));
    // It is ringed on pane C alone, and followed there at the next tick stepped.
    const ring = (page) => page.evaluate(() => [...document.querySelectorAll('#panes-box .pane-mark')].map((m) => {
      if (m.hidden) return null;
      const c = m.parentElement.querySelector('canvas'), scale = c.clientWidth / 640;
      return {x: Math.floor(parseFloat(m.style.left) / scale), y: Math.floor(parseFloat(m.style.top) / scale)};
    }));
    const ringed = await ring(page);
    await page.click('#step');
    const next = await page.waitForFunction((t) => app.inspection?.pane === 'C' && app.inspection.tick === t && app.inspection,
                                            {timeout: 10_000}, paused.step + 2).then((h) => h.jsonValue(), () => null);
    const followed = seen && next && next.individuals.find((i) => i.id === seen.individuals[0].id && i.kind === seen.individuals[0].kind);
    const ringedNext = await ring(page);
    const saidNext = await page.$eval('#inspector', (e) => e.textContent);
    check('the individual inspected is ringed on pane C alone and followed there when the panes step',
          seen !== null && JSON.stringify(ringed) === JSON.stringify([null, null, {x: someone.x, y: someone.y}]) && next !== null &&
              (followed ? ringedNext[2]?.x === next.x && ringedNext[2]?.y === next.y && / is followed /.test(saidNext)
                        : ringedNext[2] === null && /is no longer near where it was/.test(saidNext)),
          JSON.stringify({ringed, ringedNext, next: next && {tick: next.tick, x: next.x, y: next.y}, saidNext: saidNext.slice(0, 120)}));
    await page.focus('#pane-screen-B');
    await page.keyboard.press('Space');
    await statusWhere(page, `s => !s.paused && s.step > ${paused.step + 1}`);
    await page.keyboard.press('x');
    await ended(page, 0);
    const result = await page.evaluate(() => app.result.panes);
    check('x typed on a pane ends all three panes at the same tick, exit 0',
          result.every((p) => p.code === 0 && p.steps === result[0].steps) && result[0].steps > paused.step,
          JSON.stringify(result));
    // After the end a click on a pane still inspects: the panes open again paused at the tick they
    // ended at, each from its own run's checkpoint, and the point is asked there.
    const lastTick = result[0].steps;
    const target = await page.evaluate(async () => {
      const {kIndividualColours} = await import('./constants.js');
      const colours = new Set(kIndividualColours.colony), pixels = app.panes.panes[1].pixels;
      for (let y = 110; y < 280; y++) {
        for (let x = 10; x < 630; x++) if (colours.has(pixels[y * 640 + x])) return {x, y};
      }
      return null;
    });
    const boxB = await page.$eval('#pane-screen-B', (e) => e.getBoundingClientRect().toJSON());
    await page.mouse.click(boxB.left + (target.x + 0.5) * boxB.width / 640, boxB.top + (target.y + 0.5) * boxB.height / 480);
    const late = await page.waitForFunction((t) => app.inspection?.pane === 'B' && app.inspection.tick === t && app.inspection,
                                            {timeout: 20_000}, lastTick).then((h) => h.jsonValue(), () => null);
    const reopened = await page.evaluate(() => ({state: app.state, status: app.status,
                                                 ticks: app.panes.panes.map((p) => p.shownTick)}));
    check('after the end a click on pane B opens the panes again paused at their last tick and inspects there',
          late !== null && late.x === target.x && late.y === target.y && late.individuals.length > 0 &&
              reopened.state === 'running' && reopened.status?.paused && reopened.ticks.every((t) => t === lastTick),
          JSON.stringify({target, late: late && {tick: late.tick, x: late.x, n: late.individuals.length}, reopened}));
    await page.click('#stop');
    await ended(page, 1);
    const again = await page.evaluate(() => app.result.panes.map((p) => [p.code, p.steps]));
    check('Stop ends the panes opened again where they stood, exit 0',
          again.every(([code, steps]) => code === 0 && steps === lastTick), JSON.stringify(again));
    await page.close();
  }

  // -- A phone: the panes one below the other at the full width, the side-by-side controls a
  // finger's size; a pane whose colony died out.
  {
    const viewport = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
    const page = await openPage('program=colony&seed=1&ticks=200&panes=3&B.SlaveLitter=10&C.BugLifeSpan=1&' +
                                'C.CubLifeSpan=1&C.SlaveLifeSpan=1&C.HunterLifeSpan=1', viewport);
    const small = await page.evaluate(() => {
      const out = [];
      for (const e of document.querySelectorAll('#side-by-side select, #side-by-side input')) {
        const b = e.getBoundingClientRect();
        if (b.width < 44 || b.height < 44) out.push(`${e.id} ${b.width.toFixed(0)}x${b.height.toFixed(0)}`);
      }
      return out;
    });
    check('on a phone the panes\' count and cells are at least 44 x 44 px', small.length === 0, small.join('; '));
    await page.tap('#start');
    await ended(page, 0);
    const inView = await page.evaluate(() => {
      const b = document.querySelector('#panes-box canvas').getBoundingClientRect();
      return {top: b.top, innerHeight, scrollY};
    });
    check('on a phone Start (tapped below the panes) brings the first pane into view',
          inView.top >= 0 && inView.top < inView.innerHeight / 2, JSON.stringify(inView));
    const layout = await page.evaluate(() => [...document.querySelectorAll('#panes-box canvas')]
        .map((c) => {
          const b = c.getBoundingClientRect();
          return {top: b.top + scrollY, bottom: b.bottom + scrollY, width: b.width};
        }));
    const smallLinks = await page.$$eval('#panes-box a.button', (all) => all.map((a) => {
      const r = a.getBoundingClientRect();
      return {text: a.textContent, w: r.width, h: r.height};
    }));
    check('on a phone each pane\'s downloads (screen, statistics, run) are at least 44 x 44 px',
          smallLinks.length === 9 && smallLinks.every((l) => l.w >= 44 && l.h >= 44), JSON.stringify(smallLinks));
    const died = await page.$$eval('.pane-died', (all) => all.map((e) => e.textContent));
    check('a pane whose colony died out says so under its picture, and only that pane',
          died.length === 3 && died[0] === '' && died[1] === '' && died[2] === 'died out at tick 1', JSON.stringify(died));
    const [controls, status] = await page.evaluate(() => ['controls', 'status'].map((id) =>
      document.getElementById(id).getBoundingClientRect().top + scrollY));
    check('on a 390 px phone the panes are stacked at the full width, first, before the status and the form',
          layout.length === 3 && layout[1].top >= layout[0].bottom && layout[2].top >= layout[1].bottom && layout.every((b) => b.width >= 390 - 16.5) &&
              layout[1].top < status && layout[0].top < controls,
          JSON.stringify(layout.map((b) => [Math.round(b.top), Math.round(b.width)])));
    await page.close();
  }

  // -- Laptops: two panes, their legends, the run's buttons and (where the window is not
  // zoomed to a phone's height) the chart fit the window; screenshots kept.
  {
    const sizes = [
      {name: '1366x768', width: 1366, height: 768, deviceScaleFactor: 1, chart: true},
      {name: '1536x864-at-125%', width: 1229, height: 691, deviceScaleFactor: 1.25, chart: true},
      {name: '1280x720-at-150%', width: 853, height: 480, deviceScaleFactor: 1.5, chart: false},
    ];
    for (const v of sizes) {
      const page = await openPage('program=colony&seed=4&ticks=300&panes=2&B.HunterLifeSpan=300&start=1', v);
      await ended(page, 0);
      await page.evaluate(() => window.scrollTo(0, 0));
      const look = await page.evaluate((chart) => {
        const all = [...document.querySelectorAll('#panes-box canvas, .pane-legend'), document.getElementById('run-controls'),
                     ...(chart ? [document.getElementById('panes-chart')] : [])];
        return {
          out: all.map((e) => [e.id || e.className, e.getBoundingClientRect()])
              .filter(([, b]) => b.bottom > innerHeight + 0.5 || b.right > innerWidth + 0.5 || b.top < 0)
              .map(([id, b]) => `${id} ${b.left.toFixed(0)},${b.top.toFixed(0)}-${b.right.toFixed(0)},${b.bottom.toFixed(0)}`),
          wide: document.documentElement.scrollWidth <= innerWidth,
          beside: (() => {
            const [a, b] = [...document.querySelectorAll('#panes-box canvas')].map((c) => c.getBoundingClientRect());
            return Math.abs(a.top - b.top) < 0.5 && b.left >= a.right;
          })(),
        };
      }, v.chart);
      await page.screenshot({path: path.join(screens, `panes-${v.name}.png`)});
      check(`at ${v.name} (${v.width} x ${v.height} CSS px) the two panes are side by side, they, their legends, ` +
            `the run's buttons${v.chart ? ' and the chart' : ''} in the window`,
            look.out.length === 0 && look.wide && look.beside, look.out.join('; '));
      await page.close();
    }
  }
}, [close, server.close, () => fs.rmSync(tmp, {recursive: true, force: true})]);
