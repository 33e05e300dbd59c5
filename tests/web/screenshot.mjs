// The README's picture of the page: a colony run of 1500 ticks with its live chart beside it,
// taken in headless chromium.
//   node screenshot.mjs OUT.png [--web DIR]
import {launchBrowser, options, startServer} from './harness.mjs';

const o = options();
const out = o.rest[0] ?? 'web.png';
const server = await startServer(o.web);
const {browser, close} = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1300, height: 820});
  await page.goto(`${server.url}index.html?program=colony&seed=1&ticks=1500&start=1`);
  await page.waitForFunction(() => app.state === 'ended', {timeout: 60_000});
  await page.screenshot({path: out});
} finally {
  await close();
  await server.close();
}
