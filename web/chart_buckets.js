// A chart's memory of a run's statistics rows: however long the run, at most kMostBuckets
// buckets (each its lowest, highest and last count per kind), doubling the rows a bucket holds
// when they fill, so that taking a row and drawing a frame cost the same at tick 100 as at tick
// 1,000,000. The single chart keeps one, the panes' chart one a pane.
import {kKinds} from './constants.js';

export const kMostBuckets = 256;

export class Buckets {
  constructor() {
    this.b = {};
    for (const {key} of kKinds) for (const part of ['min', 'max', 'last']) this.b[key + part] = new Int32Array(kMostBuckets);
    this.reset();
  }

  reset() {
    this.size = 1;
    this.n = 0;
    this.seen = 0;
    this.peak = 0;
    this.peakPrey = 0;
    this.peakHunters = 0;
  }

  // Takes `rows`' rows up to index `upTo` (exclusive), all of them again when rows were dropped
  // (as after going back).
  update(rows, upTo) {
    if (upTo < this.seen) this.reset();
    for (let i = this.seen; i < upTo; i++) this.take(rows.columns, i);
    this.seen = Math.max(this.seen, upTo);
  }

  take(c, i) {
    let b = Math.floor(i / this.size);
    if (b >= kMostBuckets) {
      this.merge();
      b = Math.floor(i / this.size);
    }
    const k = this.b, fresh = b === this.n;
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
    const k = this.b;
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
}
