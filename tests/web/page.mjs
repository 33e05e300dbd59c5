// What the browser tests share beyond the harness: their checks and tally, comparing screens,
// and driving the page's form and runs.
import fs from 'node:fs';
import path from 'node:path';
import {runNative} from './harness.mjs';
import {decodeIndexedPng} from './png.mjs';

export const kWidth = 640, kHeight = 480;
export const kStatsHeader =
    'tick,year,day,bugs,cubs,slaves,hunters,total_alive,created,kill_marks,heap_free_units,' +
    'low_memory,skipped_creations';

// One line per check, and the tally; `within` minutes before the tests give up.
export function checks(within) {
  const tally = {passed: 0, failed: 0};
  const guard = setTimeout(() => {
    console.log(`FAIL the tests did not end within ${within} minutes`);
    process.exit(1);
  }, within * 60_000);
  guard.unref();
  const check = (name, ok, detail = '') => {
    if (ok) tally.passed++;
    else tally.failed++;
    console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ' -- ' + detail : ''}`);
  };
  return {check, tally};
}

// Runs the checks of `body`, then that the page showed no problem (`problems`, as watchPage
// collects them); whatever happens the `closers` are called in turn. Prints the tally and ends
// the process: 0 only when every check passed.
export async function runChecks({check, tally}, problems, body, closers) {
  try {
    await body();
    check('no error in the browser console, no failed request', problems.length === 0,
          problems.join(' | '));
  } catch (e) {
    check('the tests ran to their end', false, e.stack);
  } finally {
    for (const close of closers) await close();
  }
  console.log(`${tally.passed} passed, ${tally.failed} failed`);
  process.exit(tally.failed === 0 ? 0 : 1);
}

export const differing = (a, b) => {
  if (!a || !b || a.length !== b.length) return Infinity;
  let n = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
  return n;
};
export const region = (indices, [x1, y1, x2, y2]) => {
  const out = [];
  for (let y = y1; y <= y2; y++) out.push(...indices.subarray(y * kWidth + x1, y * kWidth + x2 + 1));
  return Uint8Array.from(out);
};
export const fromBase64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));
export const rowsOf = (csv) => csv.split('\n').filter((l) => l !== '' && !l.startsWith('#'));

// A native headless run's final screen (--snapshot) as palette indices, run in `dir`.
export async function nativeSnapshot(binary, args, dir, input = '') {
  const file = path.join(dir, `${path.basename(binary)}-${args.join('_')}.png`);
  const run = await runNative(binary, ['--headless', ...args, '--snapshot', file], {input, cwd: dir});
  if (run.code !== 0) throw new Error(`native ${binary} ${args.join(' ')}: exit ${run.code} ${run.stderr}`);
  return decodeIndexedPng(fs.readFileSync(file)).indices;
}

// What the page shows of the last run, and its final screen three ways: the canvas mapped back
// through the palette, the program's own screen buffer, and the PNG behind the save link; the
// CSV behind its link.
export async function finalScreens(page) {
  return page.evaluate(async () => {
    const toBase64 = (u8) => {
      let s = '';
      for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode(...u8.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const link = document.getElementById('save-png'), csv = document.getElementById('save-csv');
    const png = link.hidden ? null : new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return {
      canvas: toBase64(app.canvasIndices()),
      buffer: toBase64(app.mod.canvasFinal),
      png: png && toBase64(png),
      pngName: link.download,
      csv: csv.hidden ? null : await (await fetch(csv.href)).text(),
      exitText: document.getElementById('exit-code').textContent,
      stepsText: document.getElementById('steps').textContent,
      seedText: document.getElementById('seed-used').textContent,
      result: app.result,
    };
  });
}

export async function setForm(page, values) {
  await page.evaluate((values) => {
    for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
  }, values);
}

export async function choose(page, program) {
  await page.click(`input[name=program][value=${program}]`);
}

// Clicks `button` and waits until the run it starts has ended.
export async function startAndWait(page, button = '#start') {
  const runs = await page.evaluate(() => app.runs);
  await page.click(button);
  await page.waitForFunction((runs) => app.runs > runs && app.state === 'ended', {timeout: 120_000},
                             runs);
}

// Waits until the running program's state satisfies `test(status)` (a function's source).
export async function statusWhere(page, test, timeout = 20_000) {
  await page.waitForFunction(`app.status && (${test})(app.status)`, {timeout});
  return page.evaluate(() => app.status);
}
