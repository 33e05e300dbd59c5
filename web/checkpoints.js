// The checkpoints a run keeps in memory, so that it can go back to any of them: the run writes
// one every K steps (the page's --checkpoint-every), the store keeps those whose step is a
// multiple of its own spacing, and doubles the spacing (dropping every other one) whenever the
// bytes kept would pass the budget. The run's first point is kept too: a fresh start (no bytes)
// or the file a run was opened from.

import {kCheckpointMagic, kCheckpointNameAt} from './constants.js';

export const kBudgetBytes = 64 * 1024 * 1024;
// A checkpoint costs the run a few milliseconds (a colony's is about 0.3 to 0.6 MB); this
// spacing keeps that a small share of a run at full speed.
export const kLeastSpacing = 100;
// Spacing for a run of unknown length; one of known length gets about this many.
export const kDefaultSpacing = 250;
const kAboutKept = 100;

// The --checkpoint-every of a run that ends after `limit` steps (null: until a key).
export function spacingFor(limit) {
  if (!limit) return kDefaultSpacing;
  return Math.max(kLeastSpacing, Math.ceil(limit / kAboutKept / kLeastSpacing) * kLeastSpacing);
}

// The program whose checkpoint file `bytes` is ("colony", ...), read from its header, or null
// when it is none.
export function programOf(bytes) {
  const magic = kCheckpointMagic;
  if (bytes.length < kCheckpointNameAt + 4) return null;
  for (let i = 0; i < magic.length; i++) if (bytes[i] !== magic.charCodeAt(i)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(kCheckpointNameAt, true);
  const at = kCheckpointNameAt + 4;
  if (length > 64 || at + length > bytes.length) return null;
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

export class Checkpoints {
  constructor(budget = kBudgetBytes) {
    this.budget = budget;
    this.start(0, null, kDefaultSpacing);
  }

  // A new run, from `tick` (with the bytes of the file it goes on from, or null for a fresh
  // start), whose program writes a checkpoint every `every` steps.
  start(tick, bytes, every) {
    this.origin = {tick, bytes};
    this.every = every;
    this.spacing = every;
    this.kept = new Map();  // step -> bytes
    this.bytes = bytes ? bytes.length : 0;
  }

  // The step of the origin once it is known (a file's is learnt from its run).
  setOriginTick(tick) {
    this.origin.tick = tick;
  }

  // A checkpoint the run wrote after step `tick`.
  add(tick, bytes) {
    if (tick <= this.origin.tick || tick % this.spacing !== 0) return;
    if (this.kept.has(tick)) this.bytes -= this.kept.get(tick).length;
    this.kept.set(tick, bytes);
    this.bytes += bytes.length;
    while (this.bytes > this.budget && this.kept.size > 0) {
      this.spacing *= 2;
      for (const [t, b] of this.kept) {
        if (t % this.spacing === 0) continue;
        this.kept.delete(t);
        this.bytes -= b.length;
      }
    }
  }

  // The steps that can be gone back to, in order, the origin first.
  ticks() {
    return [this.origin.tick, ...[...this.kept.keys()].sort((a, b) => a - b)];
  }

  // The latest point at or before `tick`: {tick, bytes} (bytes null: a fresh start).
  at(tick) {
    let best = this.origin;
    for (const [t, b] of this.kept) if (t <= tick && t > best.tick) best = {tick: t, bytes: b};
    return best;
  }

  // Going back to `tick` drops what came after it: the run makes it again.
  dropAfter(tick) {
    for (const [t, b] of this.kept) {
      if (t <= tick) continue;
      this.kept.delete(t);
      this.bytes -= b.length;
    }
  }
}
