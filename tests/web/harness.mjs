// What the browser tests and the benchmark share: the page served on 127.0.0.1 from a static
// server in this process, Debian's chromium driven by puppeteer-core, the page's problems
// (console errors, uncaught errors, failed requests) collected, and the native programs run.
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const kSourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// --web DIR (the page, default build/wasm/web) and --native DIR (the native programs, default
// build/release/bin), relative to the source tree unless absolute.
export function options(argv = process.argv.slice(2)) {
  const o = {web: 'build/wasm/web', native: 'build/release/bin', rest: []};
  for (let i = 0; i < argv.length; i++) {
    if ((argv[i] === '--web' || argv[i] === '--native') && i + 1 < argv.length) {
      o[argv[i].slice(2)] = argv[++i];
    } else {
      o.rest.push(argv[i]);
    }
  }
  o.web = path.resolve(kSourceDir, o.web);
  o.native = path.resolve(kSourceDir, o.native);
  return o;
}

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

// Serves `root` under `prefix` (a folder, as GitHub Pages serves a project) as a plain static
// server would, on a port the kernel picks.
export async function startServer(root, prefix = '/') {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const inside = urlPath.startsWith(prefix) ? urlPath.slice(prefix.length) : null;
    const file = path.join(base, inside === '' ? 'index.html' : inside ?? '..');
    if (inside === null || !file.startsWith(base + path.sep)) {
      res.writeHead(403);
      res.end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end('not found');
        return;
      }
      res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(data);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {url: `http://127.0.0.1:${server.address().port}${prefix}`,
          close: () => new Promise((resolve) => server.close(resolve))};
}

// Debian's chromium, headless, in a fresh profile, kept off the network; --no-sandbox only as
// root, where chromium refuses to start without it.
// WEB_RUN_THREAD=page runs the tests with the page's watched runs on its own thread, as where a
// browser has no workers for them: every page the tests open gets ?worker=0 (run_thread.js).
export const kPageThread = process.env.WEB_RUN_THREAD === 'page';
function onPageThread(url) {
  const u = new URL(url);
  if (!/(\/|index\.html)$/.test(u.pathname) || u.searchParams.has('worker')) return url;
  u.searchParams.set('worker', '0');
  return u.href;
}

export async function launchBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'colony-web-chromium-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps',
    '--no-default-browser-check', '--disable-features=Translate,MediaRouter,OptimizationHints',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args,
    protocolTimeout: 180_000,
  });
  if (kPageThread) {
    const newPage = browser.newPage.bind(browser);
    browser.newPage = async (...args) => {
      const page = await newPage(...args);
      const goto = page.goto.bind(page);
      page.goto = (url, more) => goto(onPageThread(url), more);
      return page;
    };
  }
  const close = async () => {
    try {
      await browser.close();
    } finally {
      fs.rmSync(userDataDir, {recursive: true, force: true});
    }
  };
  return {browser, close};
}

// Collects into `problems` what a page must never show: console errors, uncaught errors,
// failed requests and HTTP errors.
export function watchPage(page, problems) {
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console.error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
}

// Runs a native program with `input` on stdin in `cwd`; resolves with {code, stdout, stderr, ms}.
export function runNative(binary, args, {input = '', cwd} = {}) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = execFile(binary, args, {cwd, maxBuffer: 1 << 24}, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') {
        reject(error);
        return;
      }
      resolve({code: error ? error.code : 0, stdout, stderr, ms: performance.now() - started});
    });
    child.stdin.end(input);
  });
}
