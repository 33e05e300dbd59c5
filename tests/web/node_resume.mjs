// The 32-bit browser build, run under node (build/wasm/node/: the programs headless on the real
// file system), goes on with checkpoints the native programs wrote: it ends on the screen, rows
// and summary of the native straight run.
//   node node_resume.mjs [--web DIR] [--native DIR]   (DIR of --web: build/wasm/web; the node
//                                                     programs are beside it, in ../node)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {options, runNative} from './harness.mjs';
import {checks, differing, rowsOf} from './page.mjs';
import {decodeIndexedPng} from './png.mjs';

const o = options();
const nodeDir = path.join(path.dirname(o.web), 'node');
const {check, tally} = checks(5);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-node-resume-'));
const file = (name) => path.join(tmp, name);
const screen = (name) => decodeIndexedPng(fs.readFileSync(file(name))).indices;
const summaryOf = (r) => r.stderr.split(/[\r\n]/).filter((l) => /^[a-z]+: /.test(l)).pop();

const cases = [
  {program: 'colony', seed: '5', at: 700, ticks: 1500, input: '', stats: true},
  {program: 'colonyfix', seed: '2', at: 1234, ticks: 2000, input: '', stats: true},
  {program: 'forage', seed: '3', at: 300, ticks: 900, input: '300\n', stats: false},
];
try {
  for (const c of cases) {
    const native = path.join(o.native, c.program);
    const stats = (name) => (c.stats ? ['--stats', file(name)] : []);
    const made = await runNative(native, ['--headless', '--seed', c.seed, '--ticks', String(c.at),
                                          '--checkpoint', file(`${c.program}.ckpt`)],
                                 {input: c.input, cwd: tmp});
    const straight = await runNative(native, ['--headless', '--seed', c.seed, '--ticks', String(c.ticks),
                                              '--snapshot', file(`${c.program}-straight.png`),
                                              ...stats(`${c.program}-straight.csv`)],
                                     {input: c.input, cwd: tmp});
    const resumed = await runNative(process.execPath, [
      path.join(nodeDir, `${c.program}.js`), '--headless', '--resume', file(`${c.program}.ckpt`),
      '--ticks', String(c.ticks), '--snapshot', file(`${c.program}-node.png`),
      ...stats(`${c.program}-node.csv`)], {cwd: tmp});
    const ran = made.code === 0 && straight.code === 0 && resumed.code === 0;
    check(`${c.program}: the wasm build under node goes on with the native checkpoint of ` +
          `${c.at} ${c.program === 'forage' ? 'passes' : 'ticks'} to ${c.ticks}`, ran,
          `exits ${made.code}, ${straight.code}, ${resumed.code}: ${summaryOf(resumed)}`);
    if (!ran) continue;
    check(`${c.program}: its screen and summary are the native straight run's`,
          differing(screen(`${c.program}-node.png`), screen(`${c.program}-straight.png`)) === 0 &&
              summaryOf(resumed) === summaryOf(straight),
          `${summaryOf(resumed)} / ${summaryOf(straight)}`);
    if (c.stats) {
      const after = rowsOf(fs.readFileSync(file(`${c.program}-straight.csv`), 'utf8'))
          .filter((r, i) => i === 0 || Number(r.split(',')[0]) > c.at);
      const rows = rowsOf(fs.readFileSync(file(`${c.program}-node.csv`), 'utf8'));
      check(`${c.program}: its statistics rows are the straight run's from tick ${c.at + 1}`,
            rows.length === c.ticks - c.at + 1 && rows.join('\n') === after.join('\n'),
            `${rows.length - 1} rows`);
    }
  }
} catch (e) {
  check('the tests ran to their end', false, e.stack);
} finally {
  fs.rmSync(tmp, {recursive: true, force: true});
}
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed === 0 ? 0 : 1);
