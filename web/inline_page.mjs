// The page as one HTML file with everything in it, for opening from a disk or a USB stick with
// no network and no server: the style sheet inlined, every module of the page as a data: URL
// under an import map, each program's script and WebAssembly as base64 the page decodes itself
// (programs.js). It runs single runs of the three programs; ensembles, the chart's worker and
// the run's need the served page's worker scripts: it draws the chart and runs on its own thread.
//   node inline_page.mjs WEB_DIR OUT.html      (the build runs it: target page_single)
import fs from 'node:fs';
import path from 'node:path';

const [dir, out] = process.argv.slice(2);
if (!dir || !out) {
  console.error('usage: node inline_page.mjs WEB_DIR OUT.html');
  process.exit(64);
}
const read = (name) => fs.readFileSync(path.join(dir, name));
const kPrograms = ['colony', 'colonyfix', 'forage'];
const kWorkers = ['chart_worker.js', 'ensemble_worker.js', 'run_worker.js', 'record_worker.js'];
const modules = fs.readdirSync(dir).filter((f) => f.endsWith('.js') && !kWorkers.includes(f) &&
                                                  !kPrograms.includes(f.slice(0, -3))).sort();

// The modules import each other as './name.js': under the import map they are 'page/name.js'
// (a data: URL has no folder to resolve a relative name against).
const bare = (text) => text.replace(/(from\s+|import\s*\(\s*)'\.\/([a-z_]+\.js)'/g, "$1'page/$2'");
const imports = {};
for (const m of modules) {
  imports[`page/${m}`] = 'data:text/javascript;base64,' + Buffer.from(bare(read(m).toString('utf8'))).toString('base64');
}
const programs = {};
for (const p of kPrograms) {
  programs[`${p}.js`] = read(`${p}.js`).toString('base64');
  programs[`${p}.wasm`] = read(`${p}.wasm`).toString('base64');
}

let html = read('index.html').toString('utf8');
const style = read('style.css').toString('utf8');
const replace = (from, to) => {
  if (!html.includes(from)) throw new Error(`index.html has no ${from}`);
  html = html.replace(from, () => to);
};
replace('<link rel="stylesheet" href="style.css">', `<style>\n${style}</style>`);
// The modules are in the page itself: nothing to fetch ahead.
html = html.replace(/<link rel="modulepreload" href="[^"]*">\n/g, '');
replace('<script type="module" async src="programs.js"></script>\n', '');
// Nor a worker: the page as one file has no worker scripts to start.
html = html.replace(/<script id="run-worker-start">[^]*?<\/script>\n/, '');
replace('<script type="module" src="app.js"></script>',
        `<script>window.colonyInlined = ${JSON.stringify(programs)};</script>\n` +
        `<script type="importmap">${JSON.stringify({imports})}</script>\n` +
        `<script type="module">import 'page/app.js';</script>`);
fs.mkdirSync(path.dirname(out), {recursive: true});
fs.writeFileSync(out, html);
console.log(`${out}: ${(html.length / 1024).toFixed(0)} KiB`);
