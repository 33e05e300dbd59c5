// The live chart beside the picture: the four populations over the ticks in the screen's
// colours, on a log or a linear axis, or the phase view (the prey, bugs + cubs + slaves, against
// the hunters, coloured from the first tick to the last), drawn from the run's statistics rows
// (rows.js), the same rows the CSV download holds.
//
// However long the run, the chart keeps at most kMostBuckets buckets of rows (each its lowest,
// highest and last count per kind), doubling the rows a bucket holds when they fill, so that
// taking a row and drawing a frame cost the same at tick 100 as at tick 1,000,000; a frame is
// drawn only when rows came since the last one.

export const kKinds = Object.freeze([
  {key: 'bugs', colour: '#00AA00'}, {key: 'cubs', colour: '#00AAAA'},
  {key: 'slaves', colour: '#FF5555'}, {key: 'hunters', colour: '#FFFFFF'},
]);
const kMostBuckets = 1024;

export class Chart {
  constructor(canvas, rows) {
    this.canvas = canvas;
    this.rows = rows;
    this.scale = 'log';   // or 'linear'
    this.view = 'time';   // or 'phase'
    this.shown = true;
    this.buckets = {};
    for (const k of kKinds) {
      for (const part of ['min', 'max', 'last']) this.buckets[k.key + part] = new Int32Array(kMostBuckets);
    }
    this.reset();
  }

  reset() {
    this.size = 1;     // rows a bucket holds
    this.n = 0;        // buckets in use
    this.seen = 0;     // rows taken
    this.peak = 0;     // the highest count of any kind
    this.peakPrey = 0;
    this.peakHunters = 0;
    this.dirty = true;
  }

  // Takes the rows that came since the last call (all of them again when rows were dropped, as
  // after going back).
  update() {
    if (this.rows.count < this.seen) this.reset();
    for (let i = this.seen; i < this.rows.count; i++) this.take(i);
    if (this.rows.count !== this.seen) this.dirty = true;
    this.seen = this.rows.count;
  }

  take(i) {
    let b = Math.floor(i / this.size);
    if (b >= kMostBuckets) {
      this.merge();
      b = Math.floor(i / this.size);
    }
    const c = this.rows.columns, k = this.buckets;
    const fresh = b === this.n;
    if (fresh) this.n++;
    let prey = 0;
    for (const {key} of kKinds) {
      const v = c[key][i];
      if (fresh || v < k[key + 'min'][b]) k[key + 'min'][b] = v;
      if (fresh || v > k[key + 'max'][b]) k[key + 'max'][b] = v;
      k[key + 'last'][b] = v;
      if (v > this.peak) this.peak = v;
      if (key !== 'hunters') prey += v;
    }
    if (prey > this.peakPrey) this.peakPrey = prey;
    if (c.hunters[i] > this.peakHunters) this.peakHunters = c.hunters[i];
  }

  // Each pair of buckets into one.
  merge() {
    const k = this.buckets;
    for (let j = 0; 2 * j < this.n; j++) {
      const a = 2 * j, b = Math.min(2 * j + 1, this.n - 1);
      for (const {key} of kKinds) {
        k[key + 'min'][j] = Math.min(k[key + 'min'][a], k[key + 'min'][b]);
        k[key + 'max'][j] = Math.max(k[key + 'max'][a], k[key + 'max'][b]);
        k[key + 'last'][j] = k[key + 'last'][b];
      }
    }
    this.n = Math.ceil(this.n / 2);
    this.size *= 2;
  }

  // What the chart shows last: the tick and the count of each kind there (null before a row).
  last() {
    if (this.n === 0) return null;
    const out = {tick: this.rows.columns.tick[this.seen - 1]};
    for (const {key} of kKinds) out[key] = this.buckets[key + 'last'][this.n - 1];
    return out;
  }

  // A count's height on the axis, 0 (the bottom) to 1, up to `top`.
  height(v, top) {
    if (this.scale === 'linear') return top > 0 ? v / top : 0;
    if (v <= 1 || top <= 1) return 0;  // a log axis has 0 on its bottom edge
    return Math.log10(v) / Math.log10(top);
  }

  // Draws the chart when rows came (or `force`); true when it drew.
  draw(force = false) {
    if (!this.shown || (!this.dirty && !force)) return false;
    this.dirty = false;
    const canvas = this.canvas;
    const ratio = window.devicePixelRatio || 1;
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
    const box = {left: Math.round(4 * ratio) + font * 3, top: font, right: w - Math.round(6 * ratio),
                 bottom: h - font * 2};
    g.strokeStyle = '#555';
    g.lineWidth = 1;
    g.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left, box.bottom - box.top);
    if (this.n === 0) return true;
    if (this.view === 'phase') this.drawPhase(g, box, font);
    else this.drawTime(g, box, font);
    return true;
  }

  drawTime(g, box, font) {
    const rows = this.rows, top = Math.max(this.peak, this.scale === 'log' ? 10 : 1);
    const first = rows.columns.tick[0], last = rows.columns.tick[this.seen - 1];
    const width = box.right - box.left, height = box.bottom - box.top;
    const x = (b) => box.left + Math.min(1, ((b + 0.5) * this.size) / this.seen) * width;
    const y = (v) => box.bottom - this.height(v, top) * height;
    g.lineWidth = Math.max(1, Math.round(window.devicePixelRatio || 1));
    for (const {key, colour} of kKinds) {
      const min = this.buckets[key + 'min'], max = this.buckets[key + 'max'];
      g.strokeStyle = colour;
      g.beginPath();
      for (let b = 0; b < this.n; b++) {
        const px = x(b);
        if (b === 0) g.moveTo(px, y(max[b]));
        else g.lineTo(px, y(max[b]));
        if (min[b] !== max[b]) g.lineTo(px, y(min[b]));
      }
      g.stroke();
    }
    g.fillStyle = '#aaa';
    g.textBaseline = 'middle';
    g.textAlign = 'right';
    g.fillText(top.toLocaleString('en'), box.left - 3, box.top);
    g.fillText(this.scale === 'log' ? '0-1' : '0', box.left - 3, box.bottom);
    g.textBaseline = 'top';
    g.textAlign = 'left';
    g.fillText(`tick ${first.toLocaleString('en')}`, box.left, box.bottom + font * 0.4);
    g.textAlign = 'right';
    g.fillText(last.toLocaleString('en'), box.right, box.bottom + font * 0.4);
  }

  drawPhase(g, box, font) {
    const k = this.buckets;
    const topPrey = Math.max(this.peakPrey, this.scale === 'log' ? 10 : 1);
    const topHunters = Math.max(this.peakHunters, this.scale === 'log' ? 10 : 1);
    const width = box.right - box.left, height = box.bottom - box.top;
    const point = (b) => [
      box.left + this.height(k.bugslast[b] + k.cubslast[b] + k.slaveslast[b], topPrey) * width,
      box.bottom - this.height(k.hunterslast[b], topHunters) * height,
    ];
    g.lineWidth = Math.max(1, Math.round(window.devicePixelRatio || 1));
    // From blue at the first tick to red at the last, a few buckets per colour.
    const group = 8;
    for (let from = 0; from < this.n - 1; from += group) {
      g.strokeStyle = `hsl(${Math.round(240 * (1 - from / Math.max(1, this.n - 1)))}, 90%, 60%)`;
      g.beginPath();
      g.moveTo(...point(from));
      for (let b = from + 1; b <= Math.min(from + group, this.n - 1); b++) g.lineTo(...point(b));
      g.stroke();
    }
    if (this.n === 1) {
      const [px, py] = point(0);
      g.fillStyle = 'hsl(240, 90%, 60%)';
      g.fillRect(px - 1, py - 1, 3, 3);
    }
    g.fillStyle = '#aaa';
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
}
