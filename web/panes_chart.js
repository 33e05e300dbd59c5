// The chart of side-by-side panes: every pane's four populations over the ticks on one chart,
// each kind in its screen colour as on the single chart, each pane in a line of its own (A
// solid, B dashed, C dotted, D dash-dotted), on a log or a linear axis; or the prey against the
// hunters, a line per pane. Drawn from each pane's statistics rows up to the tick all panes
// stand at together, so that the chart is of the same tick as the pictures. However long the
// run, each pane keeps at most kMostBuckets buckets (each its lowest, highest and last counts),
// as the single chart does.
import {Buckets} from './chart_buckets.js';
import {
  drawDecades, kKinds, labelPhaseAxes, labelTimeAxes, logHeight, strokeKinds, strokePhase,
} from './chart_draw.js';
import {kPaneNames} from './panes_rules.js';
import {SvgContext} from './svg_context.js';

// Each pane's line, as canvas dashes in units of the line's width.
export const kDashes = Object.freeze([[], [6, 4], [1.5, 3], [8, 3, 1.5, 3]]);
export const kDashWords = Object.freeze(['solid', 'dashed', 'dotted', 'dash-dotted']);

// The rows of `rows` up to `tick` (their count).
export function rowsUpTo(rows, tick) {
  if (rows.count === 0 || tick === null) return 0;
  return Math.max(0, Math.min(rows.count, tick - rows.firstTick + 1));
}

// The chart on `canvas`: `panes` the rows of each pane.
export class PanesChart {
  constructor(canvas) {
    this.canvas = canvas;
    this.scale = 'log';
    this.view = 'time';
    this.buckets = [];
    this.dirty = true;
  }

  reset(count) {
    this.buckets = Array.from({length: count}, () => new Buckets());
    this.dirty = true;
  }

  // Takes each pane's rows up to `tick`, the tick all stand at.
  update(rowsOfPanes, tick) {
    rowsOfPanes.forEach((rows, i) => {
      const before = this.buckets[i].seen;
      this.buckets[i].update(rows, rowsUpTo(rows, tick));
      if (this.buckets[i].seen !== before) this.dirty = true;
    });
    this.firstTick = rowsOfPanes[0]?.firstTick ?? 0;
    this.lastTick = tick ?? 0;
  }

  // The counts of each pane's last row shown: [{tick, bugs, ...}] (null before a row).
  last() {
    return this.buckets.map((b) => {
      if (b.n === 0) return null;
      const out = {tick: this.lastTick};
      for (const {key} of kKinds) out[key] = b.b[key + 'last'][b.n - 1];
      return out;
    });
  }

  // What a drawing takes, at `w` x `h` device pixels `ratio` to the CSS pixel.
  describe(w, h, ratio) {
    return {w, h, ratio, scale: this.scale, view: this.view, buckets: this.buckets, firstTick: this.firstTick,
            lastTick: this.lastTick};
  }

  // The chart as a file, as shown: a promise of a PNG Blob (twice the CSS pixels), or an SVG Blob.
  png(width = this.canvas.clientWidth, height = this.canvas.clientHeight) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(width * 2));
    canvas.height = Math.max(1, Math.round(height * 2));
    drawPanesChart(canvas.getContext('2d'), this.describe(canvas.width, canvas.height, 2));
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }

  svg(title, width = this.canvas.clientWidth, height = this.canvas.clientHeight) {
    const w = Math.max(1, Math.round(width)), h = Math.max(1, Math.round(height));
    const g = new SvgContext(w, h);
    drawPanesChart(g, this.describe(w, h, 1));
    return new Blob([g.toString(title)], {type: 'image/svg+xml'});
  }

  draw(force = false) {
    if (!this.dirty && !force) return false;
    this.dirty = false;
    const ratio = window.devicePixelRatio || 1, canvas = this.canvas;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio)), h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    drawPanesChart(canvas.getContext('2d'), this.describe(w, h, ratio));
    return true;
  }
}

function height(scale, v, top) {
  if (scale === 'linear') return top > 0 ? v / top : 0;
  return logHeight(v, top);
}

export function drawPanesChart(g, d) {
  g.fillStyle = '#000';
  g.fillRect(0, 0, d.w, d.h);
  const font = Math.round(11 * d.ratio);
  g.font = `${font}px system-ui, sans-serif`;
  const box = {left: Math.round(4 * d.ratio) + font * 3, top: font * 2,
               right: d.w - Math.round(6 * d.ratio), bottom: d.h - font * 2};
  g.strokeStyle = '#555';
  g.lineWidth = 1;
  g.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left, box.bottom - box.top);
  const line = Math.max(1, Math.round(d.ratio));
  // The key: each pane's line.
  g.textBaseline = 'middle';
  g.textAlign = 'left';
  let kx = box.left;
  d.buckets.forEach((_, p) => {
    g.strokeStyle = '#ccc';
    g.lineWidth = line;
    g.setLineDash(kDashes[p].map((v) => v * line));
    g.beginPath();
    g.moveTo(kx, font * 0.9);
    g.lineTo(kx + font * 2.5, font * 0.9);
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = '#ccc';
    g.fillText(kPaneNames[p], kx + font * 2.8, font * 0.9);
    kx += font * 5;
  });
  if (d.buckets.every((b) => b.n === 0)) return;
  g.lineWidth = line;
  g.fillStyle = '#aaa';
  if (d.view === 'phase') drawPhase(g, d, box, font, line);
  else drawTime(g, d, box, font, line);
  g.setLineDash([]);
}

function drawTime(g, d, box, font, line) {
  const peak = Math.max(...d.buckets.map((b) => b.peak));
  const top = Math.max(peak, d.scale === 'log' ? 10 : 1);
  const width = box.right - box.left, tall = box.bottom - box.top;
  const y = (v) => box.bottom - height(d.scale, v, top) * tall;
  if (d.scale === 'log') drawDecades(g, box, top, y, font);
  d.buckets.forEach((bk, p) => {
    const x = (b) => box.left + Math.min(1, ((b + 0.5) * bk.size) / Math.max(1, bk.seen)) * width;
    g.setLineDash(kDashes[p].map((v) => v * line));
    strokeKinds(g, bk.b, bk.n, x, y);
  });
  g.setLineDash([]);
  g.fillStyle = '#aaa';
  labelTimeAxes(g, d, box, font, top);
}

function drawPhase(g, d, box, font, line) {
  const topPrey = Math.max(...d.buckets.map((b) => b.peakPrey), d.scale === 'log' ? 10 : 1);
  const topHunters = Math.max(...d.buckets.map((b) => b.peakHunters), d.scale === 'log' ? 10 : 1);
  const width = box.right - box.left, tall = box.bottom - box.top;
  d.buckets.forEach((bk, p) => {
    const b = bk.b;
    const point = (i) => [
      box.left + height(d.scale, b.bugslast[i] + b.cubslast[i] + b.slaveslast[i], topPrey) * width,
      box.bottom - height(d.scale, b.hunterslast[i], topHunters) * tall,
    ];
    g.setLineDash(kDashes[p].map((v) => v * line));
    strokePhase(g, bk.n, point);
  });
  g.setLineDash([]);
  g.fillStyle = '#aaa';
  labelPhaseAxes(g, box, font, topPrey, topHunters);
}
