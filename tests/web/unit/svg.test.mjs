// The chart as SVG: the live chart's drawing, written through the SVG context.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {drawChart, kKinds} from '../../../web/chart_draw.js';
import {SvgContext} from '../../../web/svg_context.js';

// Three buckets of one row each: bugs 5, 50, 500, the other kinds 1 to 3.
const chart = (scale, view = 'time') => ({
  w: 400, h: 200, ratio: 1, scale, view, n: 3, size: 1, seen: 3, firstTick: 1, lastTick: 3,
  peak: 500, peakPrey: 509, peakHunters: 3,
  b: Object.fromEntries(kKinds.flatMap(({key}, k) => ['min', 'max', 'last'].map((part) =>
    [key + part, key === 'bugs' ? [5, 50, 500] : [1 + k, 2 + k, 3]]))),
});

test('each kind is a path in its colour, the log axis marks its decades, the text is escaped', () => {
  const g = new SvgContext(400, 200);
  drawChart(g, chart('log'));
  const svg = g.toString('colony <seed 7> & more');
  assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="400" height="200"/);
  assert.match(svg, /<title>colony &lt;seed 7&gt; &amp; more<\/title>/);
  for (const {colour} of kKinds) assert.match(svg, new RegExp(`<path d="M[^"]+" fill="none" stroke="${colour}"`));
  for (const decade of ['>10<', '>100<']) assert.ok(svg.includes(decade), decade);
  assert.ok(svg.includes('counts on a log axis'));
  assert.equal((svg.match(/<text /g) ?? []).length, (svg.match(/<\/text>/g) ?? []).length);
  assert.ok(svg.endsWith('</svg>\n'));
});

test('a linear axis marks no decades; the phase view names its axes', () => {
  const linear = new SvgContext(400, 200);
  drawChart(linear, chart('linear'));
  assert.ok(!linear.toString().includes('>100<'));
  const phase = new SvgContext(400, 200);
  drawChart(phase, chart('log', 'phase'));
  assert.ok(phase.toString().includes('prey (bugs + cubs + slaves)'));
  assert.ok(phase.toString().includes('>hunters<'));
});

test('save and restore keep the styles around a part drawn in others', () => {
  const g = new SvgContext(10, 10);
  g.fillStyle = '#123456';
  g.save();
  g.fillStyle = '#ffffff';
  g.globalAlpha = 0.5;
  g.restore();
  g.fillRect(0, 0, 1, 1);
  assert.equal(g.parts[0], '<rect x="0" y="0" width="1" height="1" fill="#123456"/>');
});
