// Drawing the live chart (chart.js) from its buckets: on the page's own thread, or in a worker
// of its own (chart_worker.js) on a canvas handed over to it, whichever the browser can do.
// `d` is what chart.js sends: the canvas's size in device pixels and their ratio to CSS pixels,
// the scale ('log', 'linear') and view ('time', 'phase'), the buckets in use (n, of `size` rows
// each, `seen` rows in all, from tick `firstTick` to `lastTick`), the highest counts, and per
// kind the lowest, highest and last count of each bucket (b.bugsmin, b.bugsmax, b.bugslast, ...).

import {kKinds} from './constants.js';

export {kKinds};

// A count's height on a log axis up to `top`, 0 (the bottom) to 1: 0 and 1 are on the bottom
// edge, as a log axis has no place for 0.
export function logHeight(v, top) {
  if (v <= 1 || top <= 1) return 0;
  return Math.log10(v) / Math.log10(top);
}

// A count's height on the axis, 0 (the bottom) to 1, up to `top`.
function height(d, v, top) {
  if (d.scale === 'linear') return top > 0 ? v / top : 0;
  return logHeight(v, top);
}

// The decades a log axis up to `top` marks: 10, 100, 1,000, ... below it.
export function decades(top) {
  const out = [];
  for (let v = 10; v < top; v *= 10) out.push(v);
  return out;
}

// A count as an axis says it: 1,000 as 1k, 10,000 as 10k.
export function axisNumber(v) {
  return v >= 1000 && v % 1000 === 0 ? `${(v / 1000).toLocaleString('en')}k` : v.toLocaleString('en');
}

// The decades of a log axis: a faint line and its number at each, left of `box`; `y(v)` is a
// count's place. Numbers too near the top's are left out.
export function drawDecades(g, box, top, y, font) {
  g.save();
  g.strokeStyle = '#333';
  g.lineWidth = 1;
  g.textBaseline = 'middle';
  g.textAlign = 'right';
  g.fillStyle = '#999';
  for (const v of decades(top)) {
    const py = Math.round(y(v)) + 0.5;
    g.beginPath();
    g.moveTo(box.left, py);
    g.lineTo(box.right, py);
    g.stroke();
    if (py - box.top > font) g.fillText(axisNumber(v), box.left - 3, py);
  }
  g.restore();
}

export function drawChart(g, d) {
  g.fillStyle = '#000';
  g.fillRect(0, 0, d.w, d.h);
  const font = Math.round(11 * d.ratio);
  g.font = `${font}px system-ui, sans-serif`;
  const box = {left: Math.round(4 * d.ratio) + font * 3, top: font,
               right: d.w - Math.round(6 * d.ratio), bottom: d.h - font * 2};
  g.strokeStyle = '#555';
  g.lineWidth = 1;
  g.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left, box.bottom - box.top);
  if (d.n === 0) return;
  g.lineWidth = Math.max(1, Math.round(d.ratio));
  g.fillStyle = '#aaa';
  if (d.view === 'phase') drawPhase(g, d, box, font);
  else drawTime(g, d, box, font);
}

// Each kind's line through `n` buckets of `b` (their lowest and highest counts, see
// chart_buckets.js) in its screen colour: at bucket i's x the line goes to the highest count and
// down to the lowest, so that no count of a bucket is hidden however many rows it holds.
export function strokeKinds(g, b, n, x, y) {
  for (const {key, colour} of kKinds) {
    const min = b[key + 'min'], max = b[key + 'max'];
    g.strokeStyle = colour;
    g.beginPath();
    for (let i = 0; i < n; i++) {
      const px = x(i);
      if (i === 0) g.moveTo(px, y(max[i]));
      else g.lineTo(px, y(max[i]));
      if (min[i] !== max[i]) g.lineTo(px, y(min[i]));
    }
    g.stroke();
  }
}

function drawTime(g, d, box, font) {
  const top = Math.max(d.peak, d.scale === 'log' ? 10 : 1);
  const width = box.right - box.left, tall = box.bottom - box.top;
  const x = (b) => box.left + Math.min(1, ((b + 0.5) * d.size) / d.seen) * width;
  const y = (v) => box.bottom - height(d, v, top) * tall;
  if (d.scale === 'log') drawDecades(g, box, top, y, font);
  strokeKinds(g, d.b, d.n, x, y);
  labelTimeAxes(g, d, box, font, top);
}

// The counts' top and bottom, the first and last tick and the axes' titles of a chart over
// time whose counts reach `top` (`d` has its scale and ticks).
export function labelTimeAxes(g, d, box, font, top) {
  g.textBaseline = 'middle';
  g.textAlign = 'right';
  g.fillText(top.toLocaleString('en'), box.left - 3, box.top);
  g.fillText(d.scale === 'log' ? '0-1' : '0', box.left - 3, box.bottom);
  g.textBaseline = 'top';
  g.textAlign = 'left';
  g.fillText(`tick ${d.firstTick.toLocaleString('en')}`, box.left, box.bottom + font * 0.4);
  g.textAlign = 'right';
  g.fillText(d.lastTick.toLocaleString('en'), box.right, box.bottom + font * 0.4);
  g.textAlign = 'center';
  g.fillText(`ticks; counts on a ${d.scale} axis`, (box.left + box.right) / 2, box.bottom + font * 0.4);
}

function drawPhase(g, d, box, font) {
  const b = d.b;
  const topPrey = Math.max(d.peakPrey, d.scale === 'log' ? 10 : 1);
  const topHunters = Math.max(d.peakHunters, d.scale === 'log' ? 10 : 1);
  const width = box.right - box.left, tall = box.bottom - box.top;
  const point = (i) => [
    box.left + height(d, b.bugslast[i] + b.cubslast[i] + b.slaveslast[i], topPrey) * width,
    box.bottom - height(d, b.hunterslast[i], topHunters) * tall,
  ];
  strokePhase(g, d.n, point);
  if (d.n === 1) {
    const [px, py] = point(0);
    g.fillStyle = 'hsl(240, 90%, 60%)';
    g.fillRect(px - 1, py - 1, 3, 3);
    g.fillStyle = '#aaa';
  }
  labelPhaseAxes(g, box, font, topPrey, topHunters);
}

// The path through the `n` points `point(i)` of a phase chart, from blue at the first tick to
// red at the last, a few buckets a colour.
export function strokePhase(g, n, point) {
  const group = 8;
  for (let from = 0; from < n - 1; from += group) {
    g.strokeStyle = `hsl(${Math.round(240 * (1 - from / Math.max(1, n - 1)))}, 90%, 60%)`;
    g.beginPath();
    g.moveTo(...point(from));
    for (let i = from + 1; i <= Math.min(from + group, n - 1); i++) g.lineTo(...point(i));
    g.stroke();
  }
}

// The phase chart's axes: hunters up to `topHunters`, prey across to `topPrey`.
export function labelPhaseAxes(g, box, font, topPrey, topHunters) {
  g.textBaseline = 'middle';
  g.textAlign = 'right';
  g.fillText(topHunters.toLocaleString('en'), box.left - 3, box.top);
  g.fillText('hunters', box.left - 3, (box.top + box.bottom) / 2);
  g.textBaseline = 'top';
  g.textAlign = 'left';
  g.fillText('prey (bugs + cubs + slaves)', box.left, box.bottom + font * 0.4);
  g.textAlign = 'right';
  g.fillText(topPrey.toLocaleString('en'), box.right, box.bottom + font * 0.4);
}
