// The live chart beside the picture: the four populations over the ticks in the screen's
// colours, on a log or a linear axis, or the phase view (the prey, bugs + cubs + slaves, against
// the hunters, coloured from the first tick to the last), drawn from the run's statistics rows
// (rows.js), the same rows the CSV download holds.
//
// However long the run, the chart keeps its rows in buckets (chart_buckets.js), so that taking
// a row and drawing a frame cost the same at tick 100 as at tick 1,000,000; a frame is drawn
// only when rows came since the last one. The drawing is done by a worker of its own
// (chart_worker.js) on the canvas handed over to it, where the browser can: the chart is then
// drawn and shown off the thread that runs the programs, which it would otherwise slow by a
// few per cent at full speed.
import {Buckets} from './chart_buckets.js';
import {drawChart, kKinds} from './chart_draw.js';
import {SvgContext} from './svg_context.js';

export {kKinds};

// Whether the browser starts workers that are modules (the worker imports the drawing): it asks
// for the option's type only if it knows it.
function moduleWorkers() {
  let asked = false;
  try {
    new Worker('data:,', {get type() { asked = true; return 'module'; }}).terminate();
  } catch (e) { /* no worker at all */ }
  return asked;
}

export class Chart {
  constructor(canvas, rows) {
    this.canvas = canvas;
    this.rows = rows;
    this.scale = 'log';   // or 'linear'
    this.view = 'time';   // or 'phase'
    this.shown = true;
    this.buckets = new Buckets();
    this.worker = null;
    this.reads = new Map();
    this.nextRead = 0;
    // Its size in CSS pixels, as laid out: asked of the layout only when it changes.
    this.cssWidth = canvas.clientWidth;
    this.cssHeight = canvas.clientHeight;
    new ResizeObserver(([entry]) => {
      this.cssWidth = entry.contentRect.width;
      this.cssHeight = entry.contentRect.height;
      this.dirty = true;
    }).observe(canvas);
    // The single-file page has no worker scripts to start: it draws here.
    if (canvas.transferControlToOffscreen && !globalThis.colonyInlined && moduleWorkers()) {
      try {
        const worker = new Worker(new URL('./chart_worker.js', import.meta.url), {type: 'module'});
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({canvas: offscreen}, [offscreen]);
        worker.onmessage = (e) => {
          const answer = this.reads.get(e.data.read);
          this.reads.delete(e.data.read);
          if (answer) answer(e.data);
        };
        this.worker = worker;
      } catch (e) {
        this.worker = null;  // drawn here, then
      }
    }
    this.reset();
  }

  reset() {
    this.buckets.reset();
    this.dirty = true;
  }

  // Takes the rows that came since the last call (all of them again when rows were dropped, as
  // after going back).
  update() {
    const before = this.buckets.seen;
    if (this.rows.count < before) this.dirty = true;
    this.buckets.update(this.rows, this.rows.count);
    if (this.buckets.seen !== before) this.dirty = true;
  }

  // What the chart shows last: the tick and the count of each kind there (null before a row).
  last() {
    const bk = this.buckets;
    if (bk.n === 0) return null;
    const out = {tick: this.rows.columns.tick[bk.seen - 1]};
    for (const {key} of kKinds) out[key] = bk.b[key + 'last'][bk.n - 1];
    return out;
  }

  // What a drawing of the chart takes: its size in device pixels, their ratio to CSS pixels,
  // the view and scale, and the buckets (see chart_draw.js).
  describe(cssWidth = this.cssWidth, cssHeight = this.cssHeight, ratio = window.devicePixelRatio || 1) {
    const bk = this.buckets;
    const d = {
      w: Math.max(1, Math.round(cssWidth * ratio)),
      h: Math.max(1, Math.round(cssHeight * ratio)),
      ratio, scale: this.scale, view: this.view, n: bk.n, size: bk.size, seen: bk.seen,
      firstTick: this.rows.columns.tick[0], lastTick: this.rows.columns.tick[Math.max(0, bk.seen - 1)],
      peak: bk.peak, peakPrey: bk.peakPrey, peakHunters: bk.peakHunters, b: {},
    };
    for (const [key, values] of Object.entries(bk.b)) d.b[key] = values.slice(0, bk.n);
    return d;
  }

  // The chart as a file, drawn anew at `width` x `height` CSS pixels (twice as many device
  // pixels for the PNG): a promise of a PNG Blob, or an SVG Blob.
  png(width = this.cssWidth, height = this.cssHeight) {
    const d = this.describe(width, height, 2);
    const canvas = document.createElement('canvas');
    canvas.width = d.w;
    canvas.height = d.h;
    drawChart(canvas.getContext('2d'), d);
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }

  svg(title, width = this.cssWidth, height = this.cssHeight) {
    const d = this.describe(width, height, 1);
    const g = new SvgContext(d.w, d.h);
    drawChart(g, d);
    return new Blob([g.toString(title)], {type: 'image/svg+xml'});
  }

  // Draws the chart when rows came (or `force`); true when it drew.
  draw(force = false) {
    if (!this.shown || (!this.dirty && !force)) return false;
    this.dirty = false;
    const canvas = this.canvas;
    const d = this.describe();
    if (this.worker) {
      this.worker.postMessage({draw: d});
    } else {
      if (canvas.width !== d.w || canvas.height !== d.h) {
        canvas.width = d.w;
        canvas.height = d.h;
      }
      drawChart(canvas.getContext('2d'), d);
    }
    return true;
  }

  // The chart's pixels as drawn: a promise of {width, height, data} (RGBA bytes).
  pixels() {
    if (!this.worker) {
      const g = this.canvas.getContext('2d');
      const image = g.getImageData(0, 0, this.canvas.width, this.canvas.height);
      return Promise.resolve({width: image.width, height: image.height, data: image.data});
    }
    const id = this.nextRead++;
    return new Promise((resolve) => {
      this.reads.set(id, resolve);
      this.worker.postMessage({read: id});
    });
  }
}
