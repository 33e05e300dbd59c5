// Driving the page as a keyboard user, a phone and a laptop do, in Debian's headless chromium,
// against the native programs: keys that are the page's never end a run, every control reached
// and used by keyboard, forage's population from its field and from a link, a file opened past
// the form's ticks, what a screen reader is told, and the layout at a phone's and at laptops'
// sizes (screenshots kept in the folder printed first).
//   node drive_test.mjs [--web DIR] [--native DIR]    (tools/run_web_tests.sh builds both first)
// Prints one line per check and "N passed, N failed"; exits 0 only when every check passed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchBrowser, options, runNative, startServer, watchPage} from './harness.mjs';
import {checks, choose, differing, finalScreens, fromBase64, nativeSnapshot, runChecks, setForm,
        statusWhere} from './page.mjs';

const o = options();
const {check, tally} = checks(10);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-drive-'));
const screens = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-screens-'));
const bin = (program) => path.join(o.native, program);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const nativeForage = await nativeSnapshot(bin('forage'), ['--seed', '3', '--ticks', '500'], tmp, '300\n');
const nativeColonyfix = await nativeSnapshot(bin('colonyfix'), ['--seed', '1', '--ticks', '1500'], tmp);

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
const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const ended = (page, runs, timeout = 60_000) =>
  page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout}, runs);

await runChecks({check, tally}, problems, async () => {
  console.log(`# ${await browser.version()}, page at ${server.url}, screenshots in ${screens}`);

  // -- Keys: only a key typed on the picture ends a run; the page never moves the focus.
  {
    const page = await openPage();
    await choose(page, 'colonyfix');
    await setForm(page, {seed: '2', ticks: ''});
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 600');
    const after = await focused(page);
    check('Start leaves the focus where it was (not on the picture)', after !== 'screen', after);
    const keys = ['Tab', 'Shift+Tab', 'Shift', 'Control', 'Alt', 'Meta', 'Escape', 'ArrowLeft',
                  'ArrowUp', 'ArrowDown', 'PageDown', 'PageUp', 'Home', 'End', 'F2', 'Insert',
                  'Control+c', 'Control+a', 'Alt+x', 'Meta+k', 'Control+Shift+Tab'];
    for (const k of keys) {
      await page.focus('#screen');
      const parts = k.split('+');
      for (const m of parts.slice(0, -1)) await page.keyboard.down(m);
      await page.keyboard.press(parts[parts.length - 1]);
      for (const m of parts.slice(0, -1).reverse()) await page.keyboard.up(m);
    }
    const before = await page.evaluate(() => app.status.step);
    await sleep(300);
    const still = await page.evaluate(() => ({state: app.state, step: app.status.step, runs: app.runs}));
    check(`none of ${keys.length} keys of the page's and the browser's (${keys.join(', ')}) ends the run`,
          still.state === 'running' && still.step > before && still.runs === 0, JSON.stringify(still));

    // Every control, by Tab alone, during the run; the run goes on throughout.
    await page.evaluate(() => document.activeElement?.blur());
    const expected = await page.evaluate(() => {
      const seen = new Set();
      for (const e of document.querySelectorAll('button, input, a.button, canvas[tabindex], select')) {
        if (e.disabled || e.hidden || e.type === 'file' || !e.getClientRects().length) continue;
        if (e.type === 'radio') seen.add('radio:' + e.name);
        else seen.add(e.id);
      }
      return [...seen];
    });
    const reached = new Set();
    for (let i = 0; i < 2 * expected.length + 40; i++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => {
        const e = document.activeElement;
        return e?.type === 'radio' ? 'radio:' + e.name : e?.id || e?.tagName;
      });
      reached.add(at);
    }
    const missed = expected.filter((id) => !reached.has(id));
    const during = await page.evaluate(() => app.state);
    check(`Tab reaches every control during a run (${expected.length}) and the run goes on`,
          missed.length === 0 && during === 'running', `missed ${missed.join(', ')}; ${during}`);

    // Used by keyboard: Space on Pause, Enter on Step, the arrows on the speed and the rewind.
    await page.focus('#pause');
    await page.keyboard.press('Space');
    const paused = await statusWhere(page, 's => s.paused');
    await page.focus('#step');
    await page.keyboard.press('Enter');
    const stepped = await statusWhere(page, `s => s.step === ${paused.step + 1}`).catch(() => null);
    check('Space on Pause pauses and Enter on Step runs one tick', stepped !== null && stepped.paused,
          JSON.stringify(stepped));
    await page.focus('#speed');
    await page.keyboard.press('ArrowLeft');
    const capped = await statusWhere(page, 's => s.speed === 1000').catch(() => null);
    const said = await page.$eval('#speed', (e) => e.getAttribute('aria-valuetext'));
    check('the arrow on the speed slider caps the run at 1000 ticks/s, and says so to a screen reader',
          capped !== null && said === 'at most 1000 ticks/s', said);
    await page.focus('#rewind');
    const kept = await page.evaluate(() => app.checkpoints.ticks());
    await page.keyboard.press('ArrowLeft');
    const back1 = await page.waitForFunction((s) => app.status && app.status.step < s && app.status.paused,
                                             {timeout: 20_000}, stepped.step)
        .then(() => page.evaluate(() => app.status.step), () => null);
    await sleep(200);
    await page.keyboard.press('ArrowLeft');
    const back2 = await page.waitForFunction((s) => app.status && app.status.step < s,
                                             {timeout: 20_000}, back1 ?? 0)
        .then(() => page.evaluate(() => app.status.step), () => null);
    const on = await page.evaluate(() => ({state: app.state, runs: app.runs,
                                           focus: document.activeElement?.id}));
    const last = kept.filter((t) => t <= stepped.step - 1).pop();
    check('ArrowLeft on "Go back" goes back one kept tick each time, the run paused and still on',
          back1 === last && back2 === kept.filter((t) => t < last).pop() && on.state === 'running' &&
              on.runs === 0 && on.focus === 'rewind',
          `${stepped.step} -> ${back1} -> ${back2} (kept ${kept.join(',')}); ${JSON.stringify(on)}`);
    await page.focus('#stop');
    await page.keyboard.press('Enter');
    await ended(page, 0);
    const code = await page.evaluate(() => app.result.code);
    check('Enter on Stop ends the run (exit 0)', code === 0, String(code));
    const focusOf = () => page.evaluate(() => ({id: document.activeElement?.id || document.activeElement?.tagName,
                                                unavailable: document.activeElement?.getAttribute('aria-disabled')}));
    const onStop = await focusOf();
    check('the focus stays on Stop as the run ends, which says it is unavailable', onStop.id === 'stop' &&
          onStop.unavailable === 'true', JSON.stringify(onStop));

    // Enter on Start from the keyboard: the focus stays on Start, which takes no second press
    // while the run is on, and Tab goes on from there.
    await page.focus('#start');
    await page.keyboard.press('Enter');
    await statusWhere(page, 's => s.step >= 10');
    const onStart = await focusOf();
    await page.keyboard.press('Enter');
    await sleep(300);
    const once = await page.evaluate(() => ({runs: app.runs, state: app.state,
                                             log: document.getElementById('console').textContent}));
    await page.keyboard.press('Tab');
    const next = await focusOf();
    check('Enter on Start starts the run and keeps the focus there, said unavailable; a second Enter does nothing; ' +
          'Tab goes on to the next control',
          onStart.id === 'start' && onStart.unavailable === 'true' && once.state === 'running' && once.runs === 1 &&
              !once.log.includes('a run is on') && next.id !== 'start' && next.id !== 'BODY',
          JSON.stringify({onStart, runs: once.runs, state: once.state, next}));
    await page.click('#stop');
    await ended(page, 1);
    const startAgain = await page.evaluate(() => ({disabled: document.getElementById('start').disabled,
                                                   unavailable: document.getElementById('start').getAttribute('aria-disabled')}));
    check('once the focus has left it, Start is a plain button again', !startAgain.disabled && startAgain.unavailable === null,
          JSON.stringify(startAgain));

    // And a key typed on the picture does end it.
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 10');
    await page.focus('#screen');
    await page.keyboard.press('q');
    const byKey = await ended(page, 2, 20_000).then(() => page.evaluate(() => app.result.code), () => null);
    check('a key typed on the picture ends the run, as natively', byKey === 0, String(byKey));

    // -- What a screen reader hears: the status as a live region, the chart in words; the
    // legend of a paused run is its last row's.
    await choose(page, 'colony');
    await setForm(page, {seed: '7', ticks: ''});
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 400');
    await page.click('#pause');
    await statusWhere(page, 's => s.paused');
    await sleep(700);
    const look = await page.evaluate(() => {
      const r = app.rows, i = r.count - 1, c = r.columns;
      return {
        role: document.getElementById('state').getAttribute('role'),
        live: document.getElementById('state').getAttribute('aria-live'),
        step: app.status.step, tick: c.tick[i],
        row: `bugs ${c.bugs[i].toLocaleString('en')}, cubs ${c.cubs[i].toLocaleString('en')}, ` +
             `slaves ${c.slaves[i].toLocaleString('en')}, hunters ${c.hunters[i].toLocaleString('en')}`,
        legend: [...document.querySelectorAll('#legend .kind')].map((e) => e.textContent).join(', '),
        said: document.getElementById('chart-said').textContent,
        described: document.getElementById('chart').getAttribute('aria-describedby'),
      };
    });
    check('the status line is a polite live region', look.role === 'status' && look.live === 'polite');
    check('a paused run\'s legend and the chart\'s words are its last row\'s',
          look.tick === look.step && look.legend === look.row &&
              look.said === `tick ${look.step.toLocaleString('en')}: ${look.row}` && look.described === 'chart-said',
          JSON.stringify(look));
    await page.click('#stop');
    await ended(page, 3);
    const notes = await page.evaluate(async () => (await (await fetch(document.getElementById('save-csv').href)).text())
        .split('\n').filter((l) => l.startsWith('#')));
    const command = notes.find((l) => l.startsWith('# command ')) ?? '';
    // The chart's PNG is made off the page's thread: it is offered a moment after the end.
    await page.waitForFunction(() => !document.getElementById('chart-png').hidden, {timeout: 10_000})
        .catch(() => {});
    const files = await page.evaluate(async () => {
      const get = async (id) => {
        const link = document.getElementById(id);
        return link.hidden ? null : {name: link.download, bytes: new Uint8Array(await (await fetch(link.href)).arrayBuffer())};
      };
      const png = await get('chart-png'), svg = await get('chart-svg');
      const view = png && new DataView(png.bytes.buffer);
      return {
        png: png && {name: png.name, signature: [...png.bytes.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''),
                     width: view.getUint32(16), height: view.getUint32(20)},
        svg: svg && {name: svg.name, text: new TextDecoder().decode(svg.bytes)},
        css: [document.getElementById('chart').clientWidth, document.getElementById('chart').clientHeight],
      };
    });
    check('the chart downloads as PNG (twice its size on the page) and as SVG, named for the run and the view',
          files.png?.signature === 'PNG' && files.png.name === 'colony-seed7-chart-time-log.png' &&
              files.png.width === 2 * files.css[0] && files.png.height === 2 * files.css[1] &&
              files.svg?.name === 'colony-seed7-chart-time-log.svg' && files.svg.text.startsWith('<svg ') &&
              (files.svg.text.match(/<path /g) ?? []).length >= 4 && files.svg.text.includes('<title>colony-seed7'),
          JSON.stringify({png: files.png, svg: files.svg?.name, css: files.css}));
    check('the statistics download says the command as the user has it: the program and the files\' names',
          command.startsWith('# command colony --seed 7 --snapshot colony-seed7.png ') &&
              command.includes('--stats colony-seed7.csv') && !notes.join('\n').includes('this.program') &&
              !/ \/(out|ck|in)\//.test(notes.join('\n')),
          command);
    await page.close();
  }

  // -- The inspector at a touch: a click two pixels off finds the individual, rings it, follows
  // it step by step while paused, and still answers after the run has ended.
  {
    const page = await openPage();
    await choose(page, 'colony');
    await setForm(page, {seed: '7', ticks: ''});
    await page.click('#start');
    await statusWhere(page, 's => s.step >= 40');
    await page.click('#pause');
    const paused = await statusWhere(page, 's => s.paused');
    // A slave alone: no other individual within 6 pixels, away from the panel and the bands.
    const alone = await page.evaluate(() => {
      const px = app.mod.canvasPixels(), kinds = new Set([2, 3, 12, 15]);
      for (let y = 150; y < 370; y++) {
        for (let x = 10; x < 630; x++) {
          if (px[y * 640 + x] !== 12) continue;
          let others = 0;
          for (let dy = -6; dy <= 6; dy++) for (let dx = -6; dx <= 6; dx++)
            if ((dx || dy) && kinds.has(px[(y + dy) * 640 + x + dx])) others++;
          if (others === 0) return {x, y};
        }
      }
      return null;
    });
    const clickAt = async (x, y) => {
      const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
      await page.mouse.click(box.left + (x + 0.5) * box.width / 640, box.top + (y + 0.5) * box.height / 480);
    };
    const inspected = (tick) => page.waitForFunction((tick) => app.inspection && app.inspection.tick === tick,
                                                     {timeout: 10_000}, tick).then(() => page.evaluate(() => ({
      ...app.inspection, mark: !document.getElementById('mark').hidden,
      markAt: (() => {
        const m = document.getElementById('mark').getBoundingClientRect();
        const s = document.getElementById('screen').getBoundingClientRect();
        return [Math.floor((m.left + m.width / 2 - s.left) * 640 / s.width),
                Math.floor((m.top + m.height / 2 - s.top) * 480 / s.height)];
      })(),
    })), () => null);
    await clickAt(alone.x + 2, alone.y - 2);
    const first = await inspected(paused.step);
    check('a click 2 pixels off a slave inspects that slave, and rings it',
          alone !== null && first !== null && first.x === alone.x && first.y === alone.y &&
              first.individuals.some((i) => i.kind === 'slave') && first.mark &&
              first.markAt[0] === alone.x && first.markAt[1] === alone.y,
          `${JSON.stringify(alone)} -> ${JSON.stringify(first && {x: first.x, y: first.y, mark: first.markAt})}`);
    const id = first?.individuals.find((i) => i.kind === 'slave')?.id;
    const path = [];
    // Until it has moved (a slave may stand a few ticks), 15 steps at most.
    for (let i = 1; i <= 15; i++) {
      await page.click('#step');
      const next = await inspected(paused.step + i);
      path.push(next && {x: next.x, y: next.y, ids: next.individuals.map((v) => v.id), mark: next.markAt});
      if (!next || next.x !== alone.x || next.y !== alone.y) break;
    }
    check('Step by step the slave is followed: each tick\'s inspection finds it, the ring with it',
          path.every((p) => p && p.ids.includes(id) && p.mark[0] === p.x && p.mark[1] === p.y) &&
              path.some((p) => p.x !== alone.x || p.y !== alone.y),
          `slave ${id}: ${JSON.stringify(path)}`);
    await page.click('#stop');
    await ended(page, 0);
    const end = await page.evaluate(() => app.result.steps);
    const last = path[path.length - 1];
    await clickAt(last.x + 1, last.y + 1);
    // The inspection shown may still be the last one of the run, at the same tick: the run opened
    // again is waited for first.
    await page.waitForFunction(() => app.state === 'running' && app.status?.paused, {timeout: 10_000})
        .catch(() => {});
    const after = await inspected(end);
    const state = await page.evaluate(() => ({state: app.state, paused: app.status?.paused}));
    check('after the run has ended a click still inspects: the run opens again paused at its last tick',
          after !== null && after.individuals.some((i) => i.id === id) && state.state === 'running' && state.paused,
          `${JSON.stringify(after && {tick: after.tick, x: after.x, y: after.y})} ${JSON.stringify(state)}`);
    await page.click('#stop');
    await ended(page, 1);
    await page.close();
  }

  // -- Embedded in another page, driven by postMessage: set, start, step, pause, the last row,
  // stop, the summary; a request the API does not know is refused.
  {
    const page = await browser.newPage();
    watchPage(page, problems);
    await page.setContent(`<iframe id="f" src="${server.url}index.html" width="1000" height="800"></iframe>`);
    // Another origin than the page's: the embedding page reaches it by messages alone.
    const inner = await (await page.waitForSelector('#f')).contentFrame();
    await inner.waitForFunction(() => window.app?.state === 'ready', {timeout: 20_000});
    await page.evaluate(() => {
      const frame = document.getElementById('f').contentWindow;
      let next = 0;
      const waiting = new Map();
      window.ended = [];
      addEventListener('message', (e) => {
        if (e.data?.colony === 'answer') waiting.get(e.data.id)?.(e.data);
        if (e.data?.colony === 'ended') window.ended.push(e.data.result);
      });
      window.ask = (request) => new Promise((resolve) => {
        const id = ++next;
        waiting.set(id, resolve);
        frame.postMessage({...request, id}, '*');
      });
    });
    const ask = (request) => page.evaluate((r) => window.ask(r), request);
    const set = await ask({colony: 'set', settings: {program: 'colonyfix', seed: 1, ticks: 1500, colour: 'red'}});
    const started = await ask({colony: 'start'});
    const paused = await ask({colony: 'pause'});
    const stepped = await ask({colony: 'step', n: 5});
    const row = await ask({colony: 'lastRow'});
    const refused = await ask({colony: 'fly'});
    const badStep = await ask({colony: 'step', n: 0});
    check('embedded: set takes the settings and names what is no setting; start runs; pause and step answer with the step',
          set.ok && set.unknown.join() === 'colour' && started.ok && paused.ok &&
              stepped.ok && stepped.step === paused.step + 5,
          JSON.stringify({set, paused, stepped}));
    check('embedded: the last row is the statistics row of the step reached, by column',
          row.ok && row.columns[0] === 'tick' && row.values[0] === stepped.step && row.values.length === row.columns.length,
          JSON.stringify(row));
    check('embedded: a request it does not know, or a step count of 0, is refused with a reason',
          !refused.ok && /no request fly/.test(refused.error) && !badStep.ok && /whole number/.test(badStep.error),
          `${refused.error}; ${badStep.error}`);
    await ask({colony: 'resume'});
    await page.waitForFunction(() => window.ended.length === 1, {timeout: 60_000});
    const summary = await ask({colony: 'summary'});
    const end = await page.evaluate(() => window.ended[0]);
    const frameCanvas = await inner.evaluate(() => Array.from(app.canvasIndices()));
    check('embedded: the run ends as the same run of the page does (the native screen), told to the embedding page',
          end.code === 0 && end.steps === 1500 && summary.ok && summary.result.steps === 1500 &&
              differing(frameCanvas, nativeColonyfix) === 0,
          `${JSON.stringify(end && {code: end.code, steps: end.steps})}, ${differing(frameCanvas, nativeColonyfix)} differ`);
    await page.close();
  }

  // -- The page's constants: the build's manifest's where it wrote one.
  {
    const file = path.join(o.web, 'manifest.json');
    const page = await openPage();
    const got = await page.evaluate(async () => {
      const c = await import('./constants.js');
      return {from: app.constantsFrom, palette: [...c.kPalette], speeds: [...c.kSpeeds], columns: [...c.kStatsColumns]};
    });
    await page.close();
    if (fs.existsSync(file)) {
      const m = JSON.parse(fs.readFileSync(file, 'utf8'));
      check('the page takes its constants from the build\'s manifest',
            got.from === 'manifest' && got.palette.join() === m.palette.map((c) => parseInt(c.slice(1), 16)).join() &&
                got.speeds.join() === [...m.speed_caps, 0].join() &&
                got.columns.join() === m.columns.stats.map((c) => c.name).join(),
            JSON.stringify(got));
    } else {
      check('without a manifest in the build the page keeps its own constants', got.from === 'own copies', got.from);
    }
  }

  // -- The page as one file (build/wasm/single/index.html), opened from the disk with the network
  // off: no request leaves the page, and a run ends on the native screen.
  {
    const single = path.join(path.dirname(o.web), 'single', 'index.html');
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 1100});
    watchPage(page, problems);
    await page.setOfflineMode(true);
    const requests = [];
    page.on('request', (r) => {
      if (!/^(data|blob):/.test(r.url())) requests.push(r.url());
    });
    await page.goto(pathToFileURL(single).href + '?program=colonyfix&seed=1&ticks=1500&start=1');
    await page.waitForFunction(() => window.app?.state === 'ended', {timeout: 60_000});
    const s = await finalScreens(page);
    const others = requests.filter((u) => u.split('?')[0] !== pathToFileURL(single).href);
    const said = await page.evaluate(() => document.getElementById('ensemble-jobs').textContent);
    check('the single-file page runs from file:// offline, no request but itself, to the native screen',
          others.length === 0 && s.result.code === 0 && differing(fromBase64(s.canvas), nativeColonyfix) === 0 &&
              s.csv !== null && /runs no ensembles/.test(said),
          `${others.length} other requests ${others.slice(0, 3).join(' ')}; exit ${s.exitText}; ` +
          `${differing(fromBase64(s.canvas), nativeColonyfix)} differ`);
    await page.close();
  }

  // -- Contrast: every text of the page (but disabled controls') against what lies under it, at
  // least 4.5 : 1; and the About panel says what each parameter means, its unit and value.
  {
    const page = await openPage('program=colony&seed=4&ticks=200&start=1');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
    await page.click('#about summary');
    const low = await page.evaluate(() => {
      const rgb = (text) => (text.match(/[\d.]+/g) ?? []).map(Number);
      const lum = ([r, g, b]) => {
        const c = [r, g, b].map((v) => {
          v /= 255;
          return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      };
      const under = (e) => {
        for (let at = e; at; at = at.parentElement) {
          const c = rgb(getComputedStyle(at).backgroundColor);
          if (c.length === 3 || (c.length === 4 && c[3] > 0.5)) return c.slice(0, 3);
        }
        return [255, 255, 255];
      };
      const out = [];
      for (const e of document.querySelectorAll('body *')) {
        if (!e.getClientRects().length || e.closest('[disabled], :disabled, [aria-disabled="true"], .visually-hidden')) continue;
        const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        if (!own && !(e.tagName === 'INPUT' && e.type === 'text')) continue;
        const fg = lum(rgb(getComputedStyle(e).color)), bg = lum(under(e));
        const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
        if (ratio < 4.5) out.push(`${e.id || e.tagName.toLowerCase()} "${(e.textContent || e.value).trim().slice(0, 20)}" ${ratio.toFixed(2)}`);
      }
      return out;
    });
    check('every text on the page has a contrast of at least 4.5 : 1', low.length === 0, low.join('; '));
    const about = await page.evaluate(() => [...document.querySelectorAll('#about tbody tr')]
        .map((r) => [...r.cells].map((c) => c.textContent)));
    check('"About the model" gives each of the eleven parameters its meaning, unit and shipped value',
          about.length === 11 && about[0][0] === 'BugLifeSpan' && about[0][2] === 'ticks' &&
              about[0][3] === '500' && about[10][0] === 'HunterSightRange' && about[10][3] === '40' &&
              about.every((r) => r.length === 4 && r[1].length > 10),
          JSON.stringify(about[10]));
    await page.close();
  }

  // -- forage's population from its field and from a link: no key typed, the native screen.
  {
    const page = await openPage('program=forage&seed=3&ticks=500&population=300&start=1');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
    const s = await finalScreens(page);
    check('?program=forage&seed=3&ticks=500&population=300&start=1 runs to the native screen, nothing typed',
          s.result.code === 0 && s.result.steps === 500 && differing(fromBase64(s.canvas), nativeForage) === 0,
          `exit ${s.exitText}, ${differing(fromBase64(s.canvas), nativeForage)} differ`);
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    check('Copy link of forage holds its population', /[?&]population=300(&|$)/.test(link), link);
    // From the field, after the form's own check.
    await setForm(page, {population: '30 0'});
    await page.click('#start');
    const refused = await page.evaluate(() => ({state: app.state, runs: app.runs,
                                                error: document.getElementById('error-population').textContent}));
    check('a population that is no whole number is refused by its field, and nothing runs',
          refused.state === 'ended' && refused.runs === 1 && /whole number of ants/.test(refused.error),
          JSON.stringify(refused));
    await page.close();
    const bad = await openPage('program=forage&population=abc&start=1');
    const f = await bad.evaluate(() => ({state: app.state, runs: app.runs,
                                         error: document.getElementById('error-population').textContent,
                                         hint: document.getElementById('hint').textContent}));
    check('?population=abc is put in its field, refused there, and nothing starts',
          f.state === 'ready' && f.runs === 0 && f.error !== '' && /population/.test(f.hint), JSON.stringify(f));
    await bad.close();
  }

  // -- Open run of a file at or past the form's ticks: paused at its tick; a damaged file is
  // refused in the user's words, naming the file as the user named it.
  {
    const ckpt = path.join(tmp, 'colony-600.ckpt');
    const made = await runNative(bin('colony'), ['--headless', '--seed', '7', '--ticks', '600',
                                                 '--checkpoint', ckpt], {cwd: tmp});
    const page = await openPage();
    await setForm(page, {ticks: '300'});
    const input = await page.$('#open-file');
    await input.uploadFile(ckpt);
    const at = await statusWhere(page, 's => s.paused').catch(() => null);
    const said = await page.evaluate(() => ({hint: document.getElementById('hint').textContent,
                                             state: app.state}));
    check('a file at tick 600 opened with Ticks 300 opens paused at 600, and says why',
          made.code === 0 && at !== null && at.step === 600 && said.state === 'running' &&
              /at or past the form's ticks/.test(said.hint), `${JSON.stringify(at)} ${said.hint}`);
    await page.click('#pause');  // Resume: it goes on until Stop
    await statusWhere(page, 's => s.step >= 620 && !s.paused');
    await page.click('#stop');
    await ended(page, 0);
    const resumed = await page.evaluate(async () => (await (await fetch(document.getElementById('save-csv').href)).text())
        .split('\n').filter((l) => l.startsWith('# resumed_from ') || l.startsWith('# command ')));
    check('its statistics say it was resumed from the file the user opened, by its name',
          resumed.includes('# resumed_from colony-600.ckpt') && resumed.some((l) => l.includes('--resume colony-600.ckpt')),
          resumed.join(' | '));
    const damaged = path.join(tmp, 'damaged.ckpt');
    const bytes = fs.readFileSync(ckpt);
    bytes[bytes.length - 10] ^= 0xFF;
    fs.writeFileSync(damaged, bytes);
    await input.uploadFile(damaged);
    await page.waitForFunction(() => /cannot be opened/.test(document.getElementById('hint').textContent),
                               {timeout: 20_000}).catch(() => {});
    const refused = await page.evaluate(() => ({hint: document.getElementById('hint').textContent,
                                                runs: app.runs, state: app.state}));
    check('a damaged file is refused, named as the user named it and with the reason',
          /^damaged\.ckpt cannot be opened: .*damaged.*\(exit 65\)\.$/.test(refused.hint) &&
              !/\/in\//.test(refused.hint) && refused.runs === 1 && refused.state === 'ended',
          refused.hint);
    await page.close();
  }

  // -- A phone: the picture first at the full width, Start brings it into view, every control
  // a finger's size.
  {
    const viewport = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
    const page = await openPage('program=colonyfix&seed=1&ticks=400', viewport);
    const layout = await page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect();
      return {screen: r('screen').toJSON(), controls: r('controls').toJSON(), inner: innerWidth};
    });
    check('on a 390 px phone the picture comes first, at the full width',
          layout.screen.top < layout.controls.top && layout.screen.width >= layout.inner - 16.5,
          `picture ${layout.screen.width.toFixed(0)} px wide at y ${layout.screen.top.toFixed(0)}, ` +
          `the form at y ${layout.controls.top.toFixed(0)}`);
    const small = await page.evaluate(() => {
      const out = [];
      for (const e of document.querySelectorAll('button, input, a.button, select')) {
        if (e.hidden || e.type === 'file' || !e.getClientRects().length) continue;
        // A radio button or a box is pressed through its label.
        const target = (e.type === 'radio' || e.type === 'checkbox') && e.closest('label') ? e.closest('label') : e;
        const b = target.getBoundingClientRect();
        if (b.width < 44 || b.height < 44) out.push(`${e.id || e.name || e.value} ${b.width.toFixed(0)}x${b.height.toFixed(0)}`);
      }
      return out;
    });
    check('every control on the phone is at least 44 x 44 px', small.length === 0, small.join('; '));
    await page.tap('#start');
    await page.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
    const view = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return {top: b.top, bottom: b.bottom, inner: innerHeight};
    });
    check('Start (tapped below the picture) brings the picture into view',
          view.top >= -0.5 && view.bottom <= view.inner + 0.5, JSON.stringify(view));
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({path: path.join(screens, 'phone-390.png')});
    await page.close();
  }

  // -- Laptops: the picture, the chart and the run's buttons fit the window without scrolling.
  {
    const sizes = [
      {name: '1366x768', width: 1366, height: 768, deviceScaleFactor: 1},
      {name: '1536x864-at-125%', width: 1229, height: 691, deviceScaleFactor: 1.25},
      {name: '1280x720-at-150%', width: 853, height: 480, deviceScaleFactor: 1.5},
    ];
    for (const v of sizes) {
      const page = await openPage('program=colony&seed=4&ticks=300&start=1', v);
      await page.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
      await page.evaluate(() => window.scrollTo(0, 0));
      const look = await page.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        const all = ['screen', 'chart', 'run-controls'].map((id) => [id, r(id)]);
        return {
          out: all.filter(([, b]) => b.bottom > innerHeight + 0.5 || b.right > innerWidth + 0.5 || b.top < 0)
              .map(([id, b]) => `${id} ${b.left.toFixed(0)},${b.top.toFixed(0)}-${b.right.toFixed(0)},${b.bottom.toFixed(0)}`),
          wide: document.documentElement.scrollWidth <= innerWidth,
        };
      });
      await page.screenshot({path: path.join(screens, `laptop-${v.name}.png`)});
      check(`at ${v.name} (${v.width} x ${v.height} CSS px) the picture, the chart and the run's buttons ` +
            'are all in the window', look.out.length === 0 && look.wide, look.out.join('; '));
      await page.close();
    }
  }
}, [close, () => server.close(), () => fs.rmSync(tmp, {recursive: true, force: true})]);
