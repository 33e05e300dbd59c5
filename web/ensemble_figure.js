// The ensemble's live figure: each kind's median and 10-90 % band over the ticks, across the
// runs that have ended, in the screen's colours, redrawn as each run ends. The counts are those
// of the runs' statistics rows; the figure samples at most one tick per pixel column.

// The kinds and their colours are the live chart's.
import {drawDecades, kKinds, logHeight} from './chart_draw.js';

// The q-quantile (0..1) of sorted `values`, interpolated between the two nearest, as most
// statistics tools take it.
export function quantile(values, q) {
  if (values.length === 0) return NaN;
  const at = (values.length - 1) * q, low = Math.floor(at), high = Math.ceil(at);
  return values[low] + (values[high] - values[low]) * (at - low);
}

// Per kind, at up to `samples` ticks spread over 1..ticks: the tick, and the 10th, 50th and
// 90th percentiles of the counts of the runs that reached it. `counts` are the runs' arrays,
// kind-major, -1 where a run did not reach the tick.
export function bands(counts, ticks, samples) {
  const n = Math.max(1, Math.min(ticks, samples));
  const out = kKinds.map(() => ({tick: [], p10: [], p50: [], p90: []}));
  const values = [];
  for (let s = 0; s < n; s++) {
    const tick = n === 1 ? ticks : Math.round(1 + (ticks - 1) * s / (n - 1));
    for (let k = 0; k < kKinds.length; k++) {
      values.length = 0;
      for (const c of counts) {
        const v = c[k * ticks + tick - 1];
        if (v >= 0) values.push(v);
      }
      if (values.length === 0) continue;
      values.sort((a, b) => a - b);
      const b = out[k];
      b.tick.push(tick);
      b.p10.push(quantile(values, 0.1));
      b.p50.push(quantile(values, 0.5));
      b.p90.push(quantile(values, 0.9));
    }
  }
  return out;
}

// Draws the bands of `counts` (runs of `ticks` ticks) on `canvas`, sized to its CSS box.
export function drawBands(canvas, counts, ticks) {
  const ratio = globalThis.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const g = canvas.getContext('2d');
  g.fillStyle = '#000';
  g.fillRect(0, 0, w, h);
  const font = Math.round(11 * ratio);
  g.font = `${font}px system-ui, sans-serif`;
  // The title on the left of the top line, the kinds on its right; below it when both do not fit.
  const title = `${counts.length} run${counts.length === 1 ? '' : 's'}: median and 10-90 % ` +
                'over the ticks, log axis';
  const gap = font;
  const legendWidth = kKinds.reduce((sum, k) => sum + g.measureText(k.key).width + gap, 0);
  const twoLines = g.measureText(title).width + gap + legendWidth > w - 8 * ratio;
  const box = {left: Math.round(4 * ratio) + font * 3, top: font * (twoLines ? 3.2 : 2),
               right: w - Math.round(6 * ratio), bottom: h - font * 2};
  g.strokeStyle = '#555';
  g.lineWidth = 1;
  g.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left, box.bottom - box.top);
  g.fillStyle = '#aaa';
  g.fillText(title, box.left, font * 1.3);
  let legendX = twoLines ? box.left : box.right - legendWidth + gap;
  for (const k of kKinds) {
    g.fillStyle = k.colour;
    g.fillText(k.key, legendX, font * (twoLines ? 2.5 : 1.3));
    legendX += g.measureText(k.key).width + gap;
  }
  g.fillStyle = '#aaa';
  if (counts.length === 0 || ticks < 1) return;
  const all = bands(counts, ticks, box.right - box.left);
  let top = 10;
  for (const b of all) for (const v of b.p90) top = Math.max(top, v);
  const x = (tick) => box.left + (ticks === 1 ? 0 : (tick - 1) / (ticks - 1)) * (box.right - box.left);
  // On a log axis, as the live chart's: a kind of a few dozen beside one of thousands shows.
  const y = (v) => box.bottom - logHeight(v, top) * (box.bottom - box.top);
  drawDecades(g, box, top, y, font);
  g.fillText(Math.round(top).toLocaleString('en'), 2, box.top + font);
  g.fillText('0-1', 2, box.bottom);
  g.fillText('1', box.left, box.bottom + font * 1.3);
  const last = ticks.toLocaleString('en') + ' ticks';
  g.fillText(last, box.right - g.measureText(last).width, box.bottom + font * 1.3);
  g.lineWidth = Math.max(1, Math.round(ratio));
  all.forEach((b, k) => {
    if (b.tick.length === 0) return;
    const colour = kKinds[k].colour;
    g.globalAlpha = 0.3;
    g.fillStyle = colour;
    g.beginPath();
    b.tick.forEach((t, i) => (i ? g.lineTo : g.moveTo).call(g, x(t), y(b.p90[i])));
    for (let i = b.tick.length - 1; i >= 0; i--) g.lineTo(x(b.tick[i]), y(b.p10[i]));
    g.closePath();
    g.fill();
    g.globalAlpha = 1;
    g.strokeStyle = colour;
    g.beginPath();
    b.tick.forEach((t, i) => (i ? g.lineTo : g.moveTo).call(g, x(t), y(b.p50[i])));
    g.stroke();
  });
}
