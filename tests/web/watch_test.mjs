// Watching and exploring in the page, in Debian's headless chromium, against the native
// programs: the buttons and keys of a watched run, a click that inspects, the live chart, going
// back and running on, saved and opened runs, links, the picture's size.
//   node watch_test.mjs [--web DIR] [--native DIR]    (tools/run_web_tests.sh builds both first)
// Prints one line per check and "N passed, N failed"; exits 0 only when every check passed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';
import {checks, choose, differing, finalScreens, fromBase64, nativeSnapshot, rowsOf, runChecks,
        setForm, startAndWait, statusWhere} from './page.mjs';

const o = options();
const {check, tally} = checks(10);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-watch-'));
const bin = (program) => path.join(o.native, program);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native references: straight runs, and the same runs' statistics.
const straight = {
  colony: await nativeSnapshot(bin('colony'), ['--seed', '7', '--ticks', '1200'], tmp),
  colonyfix: await nativeSnapshot(bin('colonyfix'), ['--seed', '1', '--ticks', '1500'], tmp),
};
async function nativeCsv(program, args) {
  const file = path.join(tmp, `${program}-${args.join('_')}.csv`);
  const run = await runNative(bin(program), ['--headless', ...args, '--stats', file], {cwd: tmp});
  if (run.code !== 0) throw new Error(`native ${program}: exit ${run.code} ${run.stderr}`);
  return fs.readFileSync(file, 'utf8');
}
const straightCsv = {
  colony: await nativeCsv('colony', ['--seed', '7', '--ticks', '1200']),
  colonyfix: await nativeCsv('colonyfix', ['--seed', '1', '--ticks', '1500']),
};
const csvOf = (s) => s.csv ?? '';
// The rows of two statistics files, without the notes that say when and how long each ran.
const sameRows = (a, b) => rowsOf(a).length > 0 && rowsOf(a).join('\n') === rowsOf(b).join('\n');

const problems = [];
const server = await startServer(o.web, '/colony/');
const {browser, close} = await launchBrowser();
const openPage = async (query = '', viewport = {width: 1400, height: 1100}) => {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  watchPage(page, problems);
  await page.goto(server.url + (query ? 'index.html?' + query : ''));
  await page.waitForFunction(() => app.state !== 'loading', {timeout: 20_000});
  return page;
};
const fieldsOf = (page) => page.evaluate(() => ({
  program: document.querySelector('input[name=program]:checked')?.value ?? null,
  seed: document.getElementById('seed').value, ticks: document.getElementById('ticks').value,
  speed: document.getElementById('speed').value,
  parameters: [...document.querySelectorAll('#parameter-fields input')].map((i) => i.value),
  errors: Object.fromEntries([...document.querySelectorAll('.error')].filter((e) => e.textContent)
      .map((e) => [e.id, e.textContent])),
  hint: document.getElementById('hint').textContent, state: app.state, runs: app.runs,
}));

await runChecks({check, tally}, problems, async () => {
  console.log(`# ${await browser.version()}, page at ${server.url}`);
  const page = await openPage();

  // -- The buttons and keys of a watched run: pause holds, a step is one tick, a cap is kept.
  {
    await choose(page, 'colony');
    await setForm(page, {seed: '4', ticks: ''});
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 50');
    await page.click('#pause');
    const paused = await statusWhere(page, 's => s.paused');
    // The tick it paused on is drawn at the display's next frame.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const a = await page.evaluate(() => Array.from(app.canvasIndices()));
    await sleep(500);
    const b = await page.evaluate(() => ({screen: Array.from(app.canvasIndices()), step: app.status.step,
                                          label: document.getElementById('pause').textContent}));
    check('Pause holds the picture and the tick (two looks half a second apart)',
          differing(a, b.screen) === 0 && b.step === paused.step && b.label === 'Resume',
          `tick ${paused.step} then ${b.step}, ${differing(a, b.screen)} pixels differ`);
    await page.click('#step');
    await statusWhere(page, `s => s.step === ${paused.step + 1}`);
    await sleep(300);
    const stepped = await page.evaluate(() => app.status);
    check('Step runs exactly one tick and stays paused', stepped.step === paused.step + 1 && stepped.paused,
          JSON.stringify(stepped));
    await page.focus('#screen');
    await page.keyboard.press('.');
    await page.keyboard.press('ArrowRight');
    await statusWhere(page, `s => s.step === ${paused.step + 3}`);
    await sleep(300);
    const keyed = await page.evaluate(() => app.status);
    check('"." and the Right arrow on the screen step one tick each', keyed.step === paused.step + 3 && keyed.paused,
          JSON.stringify(keyed));
    // Six '-' and two '+' as typed: 20 ticks/s, which the run keeps to over three seconds.
    for (const k of ['-', '-', '-', '-', '-', '-', '+', '+']) await page.keyboard.press(k);
    await statusWhere(page, 's => s.speed === 20');
    // The slider is drawn at the page's next frame after the status.
    await page.waitForFunction(() => /\b20\b/.test(document.getElementById('speed-shown').textContent),
                               {timeout: 5_000}).catch(() => {});
    const slider = await page.$eval('#speed-shown', (e) => e.textContent);
    await page.keyboard.press('Space');
    const from = await statusWhere(page, 's => !s.paused');
    const t0 = Date.now();
    await sleep(3000);
    const to = await page.evaluate(() => app.status.step);
    const rate = (to - from.step) / ((Date.now() - t0) / 1000);
    check('"-" and "+" set a cap of 20 ticks/s, shown by the slider, kept to within 16-24 over 3 s',
          slider === 'at most 20 ticks/s' && rate >= 16 && rate <= 24,
          `${slider}; ${to - from.step} ticks in 3 s: ${rate.toFixed(1)} ticks/s`);
    // The slider sets the speed through the same keys.
    await page.$eval('#speed', (e) => { e.value = '3'; e.dispatchEvent(new Event('input')); });
    const sixty = await statusWhere(page, 's => s.speed === 60').then((s) => s.speed, () => null);
    check('the speed slider sets a cap of 60 ticks/s', sixty === 60);
    await page.click('#stop');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000});
    const stopped = await finalScreens(page);
    check('Stop ends the run with exit code 0', stopped.result.code === 0 && stopped.exitText === '0',
          stopped.exitText);
  }

  // -- A click on a creature: the inspector shows what --inspect gives for that point and tick.
  {
    await setForm(page, {seed: '3', ticks: ''});
    await page.$eval('#speed', (e) => { e.value = '2'; e.dispatchEvent(new Event('input')); });  // 20/s
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 20');
    await page.click('#pause');
    const at = await statusWhere(page, 's => s.paused');
    // Slaves in the open, as --inspect finds them there.
    const candidates = await page.evaluate(() => {
      const indices = app.canvasIndices(), out = [];
      for (let y = 150; y < 300; y++)
        for (let x = 40; x < 560; x++) if (indices[y * 640 + x] === 12) out.push({x, y});
      return out.filter((c, i) => i % 7 === 0).slice(0, 12);
    });
    let point = null, native = null;
    for (const c of candidates) {
      const r = await runNative(bin('colony'), ['--headless', '--seed', '3', '--ticks', String(at.step),
                                                '--inspect', `${c.x},${c.y}`], {cwd: tmp});
      if (r.code === 0 && JSON.parse(r.stdout).individuals.length > 0) {
        point = c;
        native = r;
        break;
      }
    }
    const box = await page.$eval('#screen', (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, scale: r.width / 640};
    });
    if (point) {
      await page.mouse.click(box.left + (point.x + 0.5) * box.scale, box.top + (point.y + 0.5) * box.scale);
      await page.waitForFunction(() => app.inspection !== null, {timeout: 10_000}).catch(() => {});
    }
    const shown = await page.evaluate(() => ({found: app.inspection,
                                              panel: document.getElementById('inspector').textContent}));
    check('a click on a slave shows, in the inspector, the line --inspect prints for that point and tick',
          point !== null && shown.found !== null &&
              JSON.stringify(shown.found) === JSON.stringify(JSON.parse(native.stdout)) &&
              shown.found.individuals.some((i) => i.kind === 'slave') && shown.panel.includes('slave'),
          `${JSON.stringify(point)} at tick ${at.step}: ${shown.found && JSON.stringify(shown.found)}`);
    await page.click('#stop');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000});
    await page.$eval('#speed', (e) => { e.value = '6'; e.dispatchEvent(new Event('input')); });
  }

  // -- The chart: its last values are the CSV's last row.
  {
    await setForm(page, {seed: '7', ticks: '1200'});
    await startAndWait(page);
    const s = await finalScreens(page);
    const last = rowsOf(csvOf(s)).pop().split(',').map(Number);
    const chart = await page.evaluate(async () => ({
      last: app.chart.last(),
      legend: [...document.querySelectorAll('#legend .kind')].map((e) => e.textContent),
      drawn: await app.chart.pixels().then(({data: d}) => {
        const colours = new Set();
        for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
        return [0x00AA00, 0x00AAAA, 0xFF5555, 0xFFFFFF].filter((c) => colours.has(c)).length;
      }),
      inWorker: app.chart.worker !== null,
    }));
    const [tick, , , bugs, cubs, slaves, hunters] = last;
    check('the chart\'s last values are the CSV\'s last row, and its legend shows them',
          chart.last && chart.last.tick === tick && chart.last.bugs === bugs && chart.last.cubs === cubs &&
              chart.last.slaves === slaves && chart.last.hunters === hunters &&
              chart.legend.join(' ') === `bugs ${bugs.toLocaleString('en')} cubs ${cubs.toLocaleString('en')} ` +
                  `slaves ${slaves.toLocaleString('en')} hunters ${hunters.toLocaleString('en')}`,
          `${JSON.stringify(chart.last)} / ${last.join(',')}`);
    check('it draws the four kinds in the screen\'s colours, in a worker of its own',
          chart.drawn === 4 && chart.inWorker, `${chart.drawn} colours, worker ${chart.inWorker}`);
    check('the CSV is the native one', rowsOf(csvOf(s)).join('\n') === rowsOf(straightCsv.colony).join('\n'));
    await page.click('input[name=chart-view][value=phase]');
    await page.click('input[name=chart-scale][value=linear]');
    const phase = await page.evaluate(async () => {
      app.chart.draw(true);
      const {data: d} = await app.chart.pixels();
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
      return lit;
    });
    check('the phase view (prey against hunters) draws', phase > 100, `${phase} pixels lit`);
    await page.click('input[name=chart-view][value=time]');
    await page.click('input[name=chart-scale][value=log]');

    // -- Going back to a kept tick and running on: the straight run, screen and rows.
    const kept = await page.evaluate(() => app.checkpoints.ticks());
    await page.$eval('#rewind', (e) => {
      e.value = '650';
      e.dispatchEvent(new Event('input'));
      e.dispatchEvent(new Event('change'));
    });
    const back = await statusWhere(page, 's => s.paused').catch(() => null);
    const runs = await page.evaluate(() => app.runs);
    await page.click('#pause');  // Resume
    await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 60_000}, runs);
    const again = await finalScreens(page);
    check('an ended run goes back to the kept tick 600 (of 0, 100, ..., 1200), paused',
          back !== null && back.step === 600 && kept.join() === '0,100,200,300,400,500,600,700,800,900,1000,1100,1200',
          `${back && back.step}; kept ${kept.join(',')}`);
    check('running on from there ends on the straight run\'s screen and rows',
          again.result.code === 0 && differing(fromBase64(again.canvas), straight.colony) === 0 &&
              sameRows(csvOf(again), csvOf(s)),
          `${differing(fromBase64(again.canvas), straight.colony)} pixels differ, rows ${sameRows(csvOf(again), csvOf(s)) ? 'equal' : 'differ'}`);
  }

  // -- Going back while a run goes on.
  {
    await choose(page, 'colonyfix');
    await setForm(page, {seed: '1', ticks: '1500'});
    await page.$eval('#speed', (e) => { e.value = '4'; e.dispatchEvent(new Event('input')); });  // 250/s
    const runs = await page.evaluate(() => app.runs);
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 700', 30_000);
    await page.evaluate(() => app.rewind(420));
    const back = await statusWhere(page, 's => s.step < 700').catch(() => null);
    await page.$eval('#speed', (e) => { e.value = '6'; e.dispatchEvent(new Event('input')); });
    await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 60_000}, runs);
    const s = await finalScreens(page);
    check('a run going on goes back to 400 and on to the straight run\'s screen and rows',
          back !== null && back.step >= 400 && back.step < 700 && s.result.code === 0 &&
              differing(fromBase64(s.canvas), straight.colonyfix) === 0 &&
              rowsOf(csvOf(s)).join('\n') === rowsOf(straightCsv.colonyfix).join('\n') &&
              csvOf(s).split('\n')[0] === straightCsv.colonyfix.split('\n')[0],
          `back at ${back && back.step}, ${differing(fromBase64(s.canvas), straight.colonyfix)} differ`);
  }

  // -- Save run in the page, go on natively; a native checkpoint opened in the page.
  {
    // A run until a key: one to a limit may end before a Pause clicked on a loaded machine
    // reaches it, and then it never pauses. The native run goes on from the paused tick to
    // 1200, or past it when the pause came later.
    await choose(page, 'colony');
    await setForm(page, {seed: '7', ticks: ''});
    await page.$eval('#speed', (e) => { e.value = '4'; e.dispatchEvent(new Event('input')); });
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 300', 30_000);
    await page.click('#pause');
    const at = await statusWhere(page, 's => s.paused');
    const upTo = Math.max(1200, at.step + 100);
    const reference = upTo === 1200 ? straight.colony
        : await nativeSnapshot(bin('colony'), ['--seed', '7', '--ticks', String(upTo)], tmp);
    await page.click('#save-run');
    await page.waitForFunction(() => app.saved !== null, {timeout: 10_000});
    const saved = await page.evaluate(() => ({name: app.saved.name, tick: app.saved.tick,
                                              bytes: Array.from(app.saved.bytes)}));
    await page.click('#stop');
    await page.waitForFunction(() => app.state === 'ended');
    const file = path.join(tmp, saved.name);
    fs.writeFileSync(file, Uint8Array.from(saved.bytes));
    const png = path.join(tmp, 'from-page.png');
    const native = await runNative(bin('colony'), ['--headless', '--resume', file, '--ticks', String(upTo),
                                                   '--snapshot', png], {cwd: tmp});
    const {decodeIndexedPng} = await import('./png.mjs');
    check('"Save run" gives the paused tick\'s checkpoint, which the native program resumes to the straight run',
          saved.tick === at.step && native.code === 0 &&
              differing(decodeIndexedPng(fs.readFileSync(png)).indices, reference) === 0,
          `${saved.name} at ${saved.tick} (paused at ${at.step}); native exit ${native.code} ${native.stderr.trim()}`);

    const ckpt = path.join(tmp, 'native-600.ckpt');
    const made = await runNative(bin('colony'), ['--headless', '--seed', '7', '--ticks', '600',
                                                 '--checkpoint', ckpt], {cwd: tmp});
    await page.$eval('#speed', (e) => { e.value = '6'; e.dispatchEvent(new Event('input')); });
    await setForm(page, {ticks: '1200'});
    const runs = await page.evaluate(() => app.runs);
    const input = await page.$('#open-file');
    await input.uploadFile(ckpt);
    await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 60_000}, runs);
    const s = await finalScreens(page);
    const rowsAfter = rowsOf(straightCsv.colony).filter((r, i) => i === 0 || Number(r.split(',')[0]) > 600);
    check('Open run of a native checkpoint (tick 600) ends on the native straight run\'s screen and rows',
          made.code === 0 && s.result.code === 0 && differing(fromBase64(s.canvas), straight.colony) === 0 &&
              rowsOf(csvOf(s)).join('\n') === rowsAfter.join('\n') && s.seedText === '7',
          `exit ${s.exitText}, ${differing(fromBase64(s.canvas), straight.colony)} differ, seed ${s.seedText}`);
    const notCkpt = path.join(tmp, 'not-a-checkpoint.ckpt');
    fs.writeFileSync(notCkpt, 'hello');
    await input.uploadFile(notCkpt);
    await page.waitForFunction(() => /no checkpoint of/.test(document.getElementById('hint').textContent),
                               {timeout: 5_000}).catch(() => {});
    const after = await fieldsOf(page);
    check('a file that is no checkpoint is refused, and nothing runs',
          /not-a-checkpoint\.ckpt is no checkpoint of colony, colonyfix, forage/.test(after.hint) &&
              after.runs === runs + 1 && after.state === 'ended', after.hint);
  }

  // -- A refused Start keeps the last run's downloads, which go with its picture.
  {
    await setForm(page, {seed: 'abc'});
    await page.click('#start');
    const kept = await page.evaluate(() => ({png: !document.getElementById('save-png').hidden,
                                             csv: !document.getElementById('save-csv').hidden,
                                             error: document.getElementById('error-seed').textContent}));
    check('a refused Start says why by the seed and keeps the last run\'s downloads',
          kept.png && kept.csv && /whole number/.test(kept.error), JSON.stringify(kept));
    await setForm(page, {seed: ''});
  }

  // -- A colony that dies out is said to have died out.
  {
    await setForm(page, {seed: '2', ticks: '60', 'param-SlaveLifeSpan': '10', 'param-HunterLifeSpan': '10'});
    await startAndWait(page);
    const said = await page.evaluate(() => ({state: document.getElementById('state').textContent,
                                             console: document.getElementById('console').textContent,
                                             died: app.session.diedOut}));
    check('a colony that died out is said to have (and when)',
          said.died > 0 && said.died < 60 && said.state.includes(`died out at tick ${said.died}`) &&
              said.console.includes(`the colony died out at tick ${said.died}`),
          said.state);
    await page.click('#defaults');
  }

  // -- forage's Stop at its prompt ends the program.
  {
    await choose(page, 'forage');
    await setForm(page, {seed: '3', ticks: ''});
    await page.click('#start');
    await page.waitForFunction(() => app.state === 'running' && app.reading);
    await page.click('#stop');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 20_000}).catch(() => {});
    const s = await page.evaluate(() => ({state: app.state, code: app.result?.code}));
    check('Stop while forage prompts ends it (exit 0), as closing its window does',
          s.state === 'ended' && s.code === 0, JSON.stringify(s));
  }

  // -- The link: every field round-trips; what the form would refuse is shown refused.
  {
    await choose(page, 'colony');
    await setForm(page, {seed: '3', ticks: '900', 'param-BugLifeSpan': '900', 'param-HunterSightRange': '$2A',
                         'param-SlaveLitter': '-7'});
    await page.$eval('#speed', (e) => { e.value = '2'; e.dispatchEvent(new Event('input')); });
    const before = await fieldsOf(page);
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    const other = await browser.newPage();
    watchPage(other, problems);
    await other.goto(link);
    await other.waitForFunction(() => app.state === 'ready', {timeout: 20_000});
    const after = await fieldsOf(other);
    await other.close();
    if (JSON.stringify({...after, runs: 0, state: ''}) !== JSON.stringify({...before, runs: 0, state: ''}))
      console.log(`# before ${JSON.stringify(before)}\n# after  ${JSON.stringify(after)}`);
    check('"Copy link" gives a link that opens with every field as it was',
          link.includes('program=colony') && link.includes('seed=3') && link.includes('speed=20') &&
              link.includes('BugLifeSpan=900') &&
              JSON.stringify({...after, runs: 0, state: ''}) === JSON.stringify({...before, runs: 0, state: ''}),
          link);
    await page.click('#defaults');
    await page.$eval('#speed', (e) => { e.value = '6'; e.dispatchEvent(new Event('input')); });

    const refused = [
      {query: 'program=constructor&start=1', field: 'error-program'},
      {query: 'program=toString&start=1', field: 'error-program'},
      {query: 'program=__proto__&start=1', field: 'error-program'},
      {query: 'program=bogus&start=1', field: 'error-program'},
      {query: 'program=COLONYFIX&start=1', field: 'error-program'},
      {query: 'program=colony&seed=abc&start=1', field: 'error-seed'},
      {query: 'program=colony&ticks=0&start=1', field: 'error-ticks'},
      {query: 'program=colony&speed=37&start=1', field: 'error-speed'},
      {query: 'program=colony&BugLifeSpan=&start=1', field: 'error-BugLifeSpan'},
      {query: 'program=colony&HunterLitter=3%204&start=1', field: 'error-HunterLitter'},
      {query: 'program=colony&seed=1&seed=2&start=1', field: 'error-seed'},
    ];
    for (const r of refused) {
      const p = await openPage(r.query);
      await sleep(300);
      const f = await fieldsOf(p);
      await p.close();
      check(`?${r.query}: the page is ready, says so next to the field and starts nothing`,
            f.state === 'ready' && f.runs === 0 && Object.keys(f.errors).includes(r.field) &&
                /not run/.test(f.hint) && (r.field !== 'error-program' || f.program === null),
            JSON.stringify(f.errors));
    }
    const p = await openPage('program=colonyfix&seed=5&colour=blue');
    const f = await fieldsOf(p);
    await p.close();
    check('a key of the link that is no setting is said, and the rest is taken',
          f.program === 'colonyfix' && f.seed === '5' && /colour is no setting/.test(f.hint), f.hint);
  }

  // -- The picture's size: whole device pixels, on a phone too, also without a run.
  {
    const sizes = [
      {width: 390, height: 800, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
      {width: 1400, height: 1000, deviceScaleFactor: 1.5},
      {width: 900, height: 900, deviceScaleFactor: 1},
    ];
    for (const viewport of sizes) {
      const p = await openPage('', viewport);
      const look = await p.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {width: r.width, height: r.height, scroll: document.documentElement.scrollWidth,
                inner: window.innerWidth};
      });
      const device = look.width * viewport.deviceScaleFactor;
      if (viewport.width < 700) {
        // A phone's picture takes the full width instead (drive_test.mjs).
        check(`${viewport.width} px wide: the picture takes the width and the page does not scroll sideways`,
              look.width >= look.inner - 16.5 && look.scroll <= look.inner &&
                  Math.abs(look.height * 4 / 3 - look.width) < 0.01,
              `${look.width.toFixed(2)} CSS px; page ${look.scroll} of ${look.inner}`);
      } else {
        check(`${viewport.width} px wide at a device-pixel ratio of ${viewport.deviceScaleFactor}: ` +
              'the picture is a whole number of device pixels a pixel and the page does not scroll sideways',
              Math.abs(device / 640 - Math.round(device / 640)) < 0.1 / 640 && Math.round(device / 640) >= 1 &&
                  look.scroll <= look.inner && Math.abs(look.height * 4 / 3 - look.width) < 0.01,
              `${look.width.toFixed(2)} CSS px = ${device.toFixed(1)} device px; page ${look.scroll} of ${look.inner}`);
      }
      // With no run on, a narrower window (or a wider phone) makes it smaller (larger).
      const change = viewport.width < 640 ? 700 : -700;
      await p.setViewport({...viewport, width: viewport.width + change});
      await sleep(200);
      const now = await p.$eval('#screen', (e) => e.getBoundingClientRect().width);
      check(`  and with no run on it follows the window: ${viewport.width} -> ${viewport.width + change} px ` +
            `wide, the picture ${look.width.toFixed(0)} -> ${now.toFixed(0)} px`,
            change > 0 ? now > look.width : now < look.width);
      await p.close();
    }
  }

  // -- Opened from a file: the page says that it needs a web server, and how to start one.
  {
    const p = await browser.newPage();
    await p.goto(pathToFileURL(path.join(o.web, 'index.html')).href);
    await sleep(500);
    const state = await p.$eval('#state', (e) => e.textContent);
    await p.close();
    check('opened as a file the page says it needs a web server and gives the command',
          /needs a web server/.test(state) && /python3 -m http\.server/.test(state), state);
  }
}, [close, () => server.close(), () => fs.rmSync(tmp, {recursive: true, force: true})]);
