// The page of the browser build in Debian's headless chromium, against the native programs:
//   node test.mjs [--web DIR] [--native DIR]      (tools/run_web_tests.sh builds both first)
// Prints one line per check and "N passed, N failed"; exits 0 only when every check passed.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {kPageThread, kSourceDir, launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';
import {checks, choose, differing, finalScreens, fromBase64, kStatsHeader, kWidth,
        nativeSnapshot as snapshotOf, region, runChecks, setForm, startAndWait} from './page.mjs';
import {decodeGif} from '../../web/gif.js';
import {decodeIndexedPng} from './png.mjs';

const o = options();
const kPanel = {labels: [370, 8, 498, 92], counts: [500, 8, 570, 92]};  // x1, y1, x2, y2
const {check, tally} = checks(8);

// ---- Native references: the same seeds and ticks, headless, with --snapshot.

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-test-'));
const nativeSnapshot = (program, args, input = '') =>
  snapshotOf(path.join(o.native, program), args, tmp, input);
const reference = {
  colony: await nativeSnapshot('colony', ['--seed', '7', '--ticks', '1200']),
  colonyfix: await nativeSnapshot('colonyfix', ['--seed', '1', '--ticks', '1500']),
  forage: await nativeSnapshot('forage', ['--seed', '3', '--ticks', '500'], '300\n'),
};

// ---- The page in the browser.

const problems = [];
const server = await startServer(o.web, '/colony/');  // a project folder, as GitHub Pages has it
const {browser, close} = await launchBrowser();
await runChecks({check, tally}, problems, async () => {
  console.log(`# ${await browser.version()}, page at ${server.url}`);
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 1100});
  watchPage(page, problems);
  await page.goto(server.url);
  await page.waitForFunction(() => app.state === 'ready', {timeout: 20_000});

  // -- Colony with the shipped parameters and no seed, until a key.
  {
    const look = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return {width: c.width, height: c.height, fields: [...document.querySelectorAll('#parameter-fields input')]
          .map((i) => [i.name, i.value])};
    });
    check('the form has the eleven parameters with the shipped values',
          look.fields.length === 11 && look.fields.map((f) => f[1]).join(' ') ===
              fs.readFileSync(path.join(kSourceDir, 'data/drive_c/apps/msoffice/access/antdata.dat'),
                              'utf8').trim().split(/\s+/).join(' '),
          look.fields.map((f) => f.join('=')).join(' '));
    await page.click('#start');
    await page.waitForFunction(() => app.mod && app.mod.canvasSteps >= 60, {timeout: 30_000});
    // The run goes on in a worker of its own where the browser has workers (and on the page's
    // thread with ?worker=0): seen from the workers the page has and what its instance is.
    const thread = await page.evaluate(() => ({inWorker: app.runsInWorker, standIn: typeof app.mod.follow === 'function',
                                               loop: typeof app.mod.canvasState}));
    const runWorkers = page.workers().filter((w) => w.url().endsWith('/run_worker.js')).length;
    check(kPageThread ? 'with ?worker=0 the run goes on on the page\'s thread, in no worker'
                      : 'the run goes on in a worker of its own, the page holding a stand-in',
          kPageThread ? !thread.inWorker && !thread.standIn && thread.loop === 'object' && runWorkers === 0
                      : thread.inWorker && thread.standIn && thread.loop === 'undefined' && runWorkers === 1,
          `${JSON.stringify(thread)}, ${runWorkers} run worker(s)`);
    const early = await page.evaluate(() => Array.from(app.canvasIndices()));
    await page.waitForFunction(() => app.mod.canvasSteps >= 300, {timeout: 30_000});
    // The rate is measured over a quarter of a second to begin with.
    await page.waitForFunction(() => document.getElementById('rate').textContent !== '0',
                               {timeout: 5_000}).catch(() => {});
    const later = await page.evaluate(() => ({
      indices: Array.from(app.canvasIndices()), seed: document.getElementById('seed-used').textContent,
      steps: Number(document.getElementById('steps').textContent.replace(/,/g, '')),
      rate: document.getElementById('rate').textContent, state: app.state,
      style: (() => {
        const c = document.getElementById('screen');
        return {width: c.getBoundingClientRect().width, rendering: getComputedStyle(c).imageRendering};
      })(),
    }));
    const labels = region(Uint8Array.from(later.indices), kPanel.labels);
    check('a colony run starts with the shipped parameters and shows the panel',
          later.state === 'running' && labels.some((c) => c !== 0));
    check('the panel\'s counts change as the run goes on',
          differing(region(Uint8Array.from(early), kPanel.counts),
                    region(Uint8Array.from(later.indices), kPanel.counts)) > 0);
    check('while it runs the page shows the ticks done, their rate and the seed it drew',
          later.steps >= 300 && /^[1-9][0-9,]*$/.test(later.rate) && /^[0-9]+$/.test(later.seed),
          `ticks ${later.steps}, ${later.rate}/s, seed ${later.seed}`);
    check('the picture is scaled by whole device pixels, pixelated',
          later.style.width % kWidth === 0 && later.style.rendering === 'pixelated',
          `${later.style.width} px, ${later.style.rendering}`);
    await page.focus('#screen');
    await page.keyboard.press('x');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000});
    const end = await finalScreens(page);
    check('a key on the canvas ends the run with exit code 0 shown',
          end.result.code === 0 && end.exitText === '0' && end.result.args.includes(later.seed),
          `exit ${end.exitText}, ${end.result.args.join(' ')}`);
    check('the last picture stays on the canvas and is the program\'s own screen',
          differing(fromBase64(end.canvas), fromBase64(end.buffer)) === 0);
  }

  // -- Same seed, same screen: the page's final screen equals the native headless snapshot.
  const cases = [
    // A hex and a signed token for two of the shipped values: the program reads them alike.
    {program: 'colony', seed: '7', ticks: '1200', form: {'param-HunterLitter': '$3', 'param-BugLifeSpan': '+500'}},
    {program: 'colonyfix', seed: '1', ticks: '1500', form: {}},
  ];
  for (const c of cases) {
    await choose(page, c.program);
    await setForm(page, {seed: c.seed, ticks: c.ticks, ...c.form});
    await startAndWait(page);
    const s = await finalScreens(page);
    const expected = reference[c.program];
    const png = s.png && decodeIndexedPng(fromBase64(s.png));
    check(`${c.program} seed ${c.seed}, ${c.ticks} ticks: exit 0 and every tick counted`,
          s.result.code === 0 && s.exitText === '0' && s.stepsText === Number(c.ticks).toLocaleString('en') &&
              s.seedText === c.seed, `exit ${s.exitText}, ticks ${s.stepsText}, seed ${s.seedText}`);
    check(`${c.program}: the canvas equals the native snapshot, pixel for pixel`,
          differing(fromBase64(s.canvas), expected) === 0, `${differing(fromBase64(s.canvas), expected)} differ`);
    check(`${c.program}: so do the program's screen and the PNG the page offers`,
          differing(fromBase64(s.buffer), expected) === 0 && png !== null &&
              differing(png.indices, expected) === 0 && s.pngName === `${c.program}-seed${c.seed}.png`,
          `${differing(fromBase64(s.buffer), expected)} and ${png ? differing(png.indices, expected) : 'no PNG'} differ`);
    if (c.program === 'colony') {
      const text = await page.evaluate(() => new TextDecoder().decode(
          app.mod.FS.readFile('/drive_c/apps/msoffice/access/antdata.dat')));
      check('the parameter file the colony read is the form\'s, in the shipped file\'s lines',
            text === '+500 500 1200 600\n75 150 200 100\n20 $3 40\n', JSON.stringify(text));
      await page.click('#defaults');
    }
    // The statistics, once the programs take --stats: the same CSV as natively.
    const stats = await page.evaluate((name) => app.supportsStats(name), c.program);
    const csvLink = await page.evaluate(() => {
      const a = document.getElementById('save-csv');
      return a.hidden ? null : a.href;
    });
    if (stats) {
      const csv = await page.evaluate(async (href) => (await fetch(href)).text(), csvLink);
      const native = await runNative(path.join(o.native, c.program), ['--headless', '--seed', c.seed, '--ticks',
                                     c.ticks, '--stats', path.join(tmp, 'stats.csv')], {cwd: tmp});
      const nativeCsv = native.code === 0 ? fs.readFileSync(path.join(tmp, 'stats.csv'), 'utf8') : '';
      const rows = (t) => t.split('\n').filter((l) => !l.startsWith('#'));
      check(`${c.program}: the statistics download is the native CSV`,
            rows(csv)[0] === kStatsHeader && rows(csv).join('\n') === rows(nativeCsv).join('\n'),
            rows(csv)[0]);
    } else {
      check(`${c.program}: no statistics download while the program takes no --stats`, csvLink === null);
    }
  }
  // Run again with the same seed: the same picture once more.
  {
    await setForm(page, {seed: ''});
    await startAndWait(page, '#again');
    const s = await finalScreens(page);
    check('"Run again with the same seed" repeats colonyfix seed 1 to the same screen',
          s.seedText === '1' && s.result.code === 0 && differing(fromBase64(s.canvas), reference.colonyfix) === 0,
          `seed ${s.seedText}, ${differing(fromBase64(s.canvas), reference.colonyfix)} differ`);
  }

  // -- A bad parameter: the program's own message and exit 106, next to the field.
  await choose(page, 'colony');
  const badCases = [
    {field: 'SlaveLitter', value: '12x', run: true},
    {field: 'HunterSightRange', value: '$100000000', run: true},  // more than 32 bits
    {field: 'BugLifeSpan', value: '', run: false, message: 'a value is needed here'},
    {field: 'CubLifeSpan', value: '5 6', run: false, message: 'one value per field'},
  ];
  for (const c of badCases) {
    await page.click('#defaults');
    await setForm(page, {[`param-${c.field}`]: c.value, seed: '5', ticks: '100'});
    const runs = await page.evaluate(() => app.runs);
    await page.click('#start');
    if (c.run) await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {}, runs);
    else await page.waitForFunction(() => app.state !== 'running' && document.querySelector('.error:not(:empty)'));
    const shown = await page.evaluate(() => ({
      errors: [...document.querySelectorAll('.error')].filter((e) => e.textContent).map((e) => [e.id, e.textContent]),
      exit: document.getElementById('exit-code').textContent, runs: app.runs,
      err: app.result && app.result.err,
    }));
    const only = shown.errors.length === 1 && shown.errors[0][0] === `error-${c.field}`;
    if (c.run) {
      check(`${c.field} = ${JSON.stringify(c.value)}: exit 106 and the program's message next to the field`,
            only && shown.exit === '106' &&
                // The value, what is wrong with it, and the program's words, its file named as
                // the program knows it (drive C:), not by the page's own path.
                shown.errors[0][1] === `"${c.value}" is not a number the colony reads: ` +
                    shown.err[shown.err.length - 1].replace(/\/drive_c([^ :,]*)/, (m, p) => 'C:' + p.replace(/\//g, '\\')) +
                    ' (exit 106)' && !shown.errors[0][1].includes('/drive_c') &&
                /^colony: parameter file .*: invalid numeric format \(run-time error 106\)$/.test(
                    shown.err[shown.err.length - 1]),
            JSON.stringify(shown.errors));
    } else {
      check(`${c.field} = ${JSON.stringify(c.value)}: the form says so and nothing runs`,
            only && shown.errors[0][1] === c.message && shown.runs === runs, JSON.stringify(shown.errors));
    }
  }
  await page.click('#defaults');

  // -- The graphics error: without a canvas the program says so in its three lines.
  {
    const r = await page.evaluate(async () => {
      const out = [];
      const run = await app.runProgram('colony', ['--seed', '1'], {canvas: null, print: (l) => out.push(l),
                                                                   printErr: (l) => out.push(l)},
                                       (mod) => {
        mod.FS.mkdirTree('/drive_c/apps/msoffice/access');
        mod.FS.writeFile('/drive_c/apps/msoffice/access/antdata.dat', '500 500 1200 600 75 150 200 100 20 3 40');
      });
      const fix = [];
      const runFix = await app.runProgram('colonyfix', [], {canvas: null, print: (l) => fix.push(l),
                                                            printErr: (l) => fix.push(l)});
      return {code: run.code, out, fixCode: runFix.code, fix};
    });
    check('colony without a canvas: "Graphics error:", the reason, "Program aborted...", exit 1',
          r.code === 1 && r.out.length === 3 && r.out[0] === 'Graphics error:' &&
              r.out[1].startsWith('No display available') && r.out[2] === 'Program aborted...',
          JSON.stringify(r.out));
    check('colonyfix without a canvas: exit 1 and nothing said', r.fixCode === 1 && r.fix.length === 0,
          JSON.stringify(r.fix));
  }

  // -- forage: the population typed on the canvas, the ants gather at the target, a key stops.
  {
    await choose(page, 'forage');
    await setForm(page, {seed: '3', ticks: ''});
    const runs = await page.evaluate(() => app.runs);
    await page.click('#start');
    // The prompt's row, and the free-memory figure, each on the canvas while forage waits.
    const prompt = [20, 20, 300, 36], freeMemory = [470, 100, 570, 112];
    const shows = (area) => page.waitForFunction((area) => {
      const indices = app.canvasIndices();
      for (let y = area[1]; y <= area[3]; y++)
        for (let x = area[0]; x <= area[2]; x++) if (indices[y * 640 + x] !== 0) return true;
      return false;
    }, {timeout: 5_000}, area).then(() => true, () => false);
    await page.waitForFunction(() => app.state === 'running' && app.draws > 0 && app.reading);
    check('forage shows its prompt while it waits for the population', await shows(prompt));
    const prompting = await page.$eval('#state', (e) => e.textContent);
    check('while forage prompts the page says to type the population, not that a key ends it',
          /type the ant population/.test(prompting) && !/ends the run/.test(prompting), prompting);
    await page.focus('#screen');
    await page.keyboard.type('30');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('00');
    await page.keyboard.press('Enter');
    // Well past the passes they need (about 4,000), as the picture shown may be a frame behind.
    await page.waitForFunction(() => app.mod.canvasSteps >= 6000, {timeout: 60_000});
    const running = await page.evaluate(() => Array.from(app.canvasIndices()));
    // The yellow ants, on their way around the ring and then at the target (400, 300).
    const ants = [];
    running.forEach((c, i) => { if (c === 14) ants.push([i % kWidth, Math.floor(i / kWidth)]); });
    const near = ants.filter(([x, y]) => Math.hypot(x - 400, y - 300) < 20);
    check('forage with 300 typed ants: the ants gather at the target',
          ants.length >= 250 && ants.length <= 300 && near.length >= 0.95 * ants.length,
          `${ants.length} ants, ${near.length} of them within 20 px of the target`);
    // Shift alone is on the way to '+' now, as in the native window with --controls.
    await page.keyboard.press('Shift');
    await page.keyboard.press('x');  // any other key stops the ants; Enter then ends the program
    check('a key stops the ants and forage shows its free memory while it waits for Enter',
          await shows(freeMemory));
    await page.waitForFunction(() => app.reading);
    const closing = await page.$eval('#state', (e) => e.textContent);
    check('once the ants have stopped the page says that Enter ends forage',
          /Enter on the screen ends forage/.test(closing), closing);
    await page.keyboard.press('Enter');
    await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 20_000}, runs);
    const s = await finalScreens(page);
    check('Enter then ends forage with exit 0',
          s.result.code === 0 && s.exitText === '0', `exit ${s.exitText}`);
    check('forage shows the same free memory as natively (its heap fills alike)',
          differing(region(fromBase64(s.canvas), freeMemory), region(reference.forage, freeMemory)) === 0 &&
              region(reference.forage, freeMemory).some((c) => c !== 0));
  }

  // -- forage counted: the whole screen, the typed line included, is the native one, and every
  // pass is counted.
  {
    await setForm(page, {seed: '3', ticks: '500'});
    const runs = await page.evaluate(() => app.runs);
    await page.click('#start');
    await page.waitForFunction(() => app.state === 'running' && app.reading);
    await page.focus('#screen');
    await page.keyboard.type('300');
    await page.keyboard.press('Enter');
    await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 60_000}, runs);
    const s = await finalScreens(page);
    check('forage seed 3, 300 ants, 500 passes: the whole screen is the native one',
          s.result.code === 0 && differing(fromBase64(s.canvas), reference.forage) === 0,
          `exit ${s.exitText}, ${differing(fromBase64(s.canvas), reference.forage)} differ`);
    check('and the page counts all 500 passes', s.stepsText === '500' && s.result.steps === 500,
          `${s.stepsText} shown`);
  }

  // -- Recording: ticks 0 to 600 of a run as a GIF, frame for frame (index for index) the native
  // --record's; and from a point gone back to, the native run resumed from there.
  {
    const rec = await browser.newPage();
    watchPage(rec, problems);
    await rec.goto(`${server.url}index.html?program=colonyfix&seed=1&ticks=600&start=1`);
    await rec.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
    const record = (from, to) => rec.evaluate(async (from, to) => {
      const r = await app.record({from, to});
      const said = document.getElementById('record-said').textContent;
      if (!r) return {said};
      let text = '';
      for (let i = 0; i < r.bytes.length; i += 0x8000) text += String.fromCharCode(...r.bytes.subarray(i, i + 0x8000));
      return {name: r.name, frames: r.frames, from: r.from, bytes: btoa(text), said,
              link: document.getElementById('record-gif').download};
    }, from, to);
    const framesEqual = (page, native) => {
      if (page.frames.length !== native.frames.length) return `${page.frames.length} frames, natively ${native.frames.length}`;
      const bad = page.frames.findIndex((f, i) => f.rgb.some((c, j) => c !== native.frames[i].rgb[j]));
      return bad < 0 ? '' : `frame ${bad} differs`;
    };
    const nativeGif = async (args, name) => {
      const file = path.join(tmp, name);
      const got = await runNative(path.join(o.native, 'colonyfix'), ['--headless', ...args, '--record', file], {cwd: tmp});
      if (got.code !== 0) throw new Error(`native --record: exit ${got.code} ${got.stderr}`);
      return decodeGif(fs.readFileSync(file));
    };
    const whole = await record(0, 600);
    const native = await nativeGif(['--seed', '1', '--ticks', '600'], 'whole.gif');
    const wholeDiff = whole.bytes ? framesEqual(decodeGif(fromBase64(whole.bytes)), native) : whole.said;
    check('colonyfix seed 1, ticks 0 to 600 recorded as a GIF: its frames are the native --record\'s, index for index',
          whole.bytes && wholeDiff === '' && whole.frames === native.frames.length && native.frames.length === 55 &&
              whole.link === 'colonyfix-seed1-ticks0-600.gif',
          `${whole.frames} frames, natively ${native.frames.length}; ${wholeDiff || 'all equal'}; ${whole.link}`);
    // The same frames as WebM, where the browser's MediaRecorder encodes it (chromium does).
    const webm = await rec.evaluate(async () => {
      const w = await app.webm();
      return w && {name: w.name, frames: w.frames, size: w.bytes.length, magic: [...w.bytes.subarray(0, 4)],
                   link: document.getElementById('record-webm-file').download};
    });
    check('and as WebM: a Matroska file of its 55 frames, named for the run',
          webm !== null && webm.frames === 55 && webm.magic.join() === [0x1A, 0x45, 0xDF, 0xA3].join() &&
              webm.size > 1000 && webm.link === 'colonyfix-seed1-ticks0-600.webm',
          JSON.stringify(webm));
    // From tick 350 the recording starts at the kept tick at or before it (300).
    const part = await record(350, 600);
    await runNative(path.join(o.native, 'colonyfix'), ['--headless', '--seed', '1', '--ticks', '300', '--checkpoint',
                                                      path.join(tmp, 'at300.ckpt')], {cwd: tmp});
    const resumed = await nativeGif(['--resume', path.join(tmp, 'at300.ckpt'), '--ticks', '600'], 'part.gif');
    const partDiff = part.bytes ? framesEqual(decodeGif(fromBase64(part.bytes)), resumed) : part.said;
    check('from tick 350 it records from the kept tick 300: the frames of the native run resumed there',
          part.bytes && part.from === 300 && partDiff === '' && /ticks 300 to 600/.test(part.said),
          `from ${part.from}, ${part.frames} frames, natively ${resumed.frames.length}; ${partDiff || 'all equal'}; ${part.said}`);
    const refused = await record(600, 600);
    check('a recording that would end where it starts is refused, saying why',
          !refused.bytes && /later last one/.test(refused.said), refused.said);
    await rec.close();
  }

  // -- Any static server: the page and a run from python3 -m http.server.
  {
    const python = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'],
                         {cwd: o.web, stdio: ['ignore', 'pipe', 'pipe']});
    try {
      const port = await new Promise((resolve, reject) => {
        let text = '';
        python.stdout.on('data', (d) => {
          text += d;
          const m = text.match(/port (\d+)/);
          if (m) resolve(m[1]);
        });
        python.on('exit', () => reject(new Error('python3 -m http.server ended: ' + text)));
      });
      const other = await browser.newPage();
      watchPage(other, problems);
      await other.goto(`http://127.0.0.1:${port}/index.html?program=colonyfix&seed=1&ticks=1500&start=1`);
      await other.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
      const s = await finalScreens(other);
      check('from python3 -m http.server: ?program=colonyfix&seed=1&ticks=1500&start=1 runs to the native screen',
            s.result.code === 0 && differing(fromBase64(s.canvas), reference.colonyfix) === 0);
      await other.close();
    } finally {
      python.kill();
    }
  }
}, [close, () => server.close(), () => fs.rmSync(tmp, {recursive: true, force: true})]);
