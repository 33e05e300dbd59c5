// Side by side: the rules of two to four panes of one colony run (one seed, each pane its own
// parameters), as pure functions and one small class, so that the unit tests take them alone.
// No DOM here.
//
// The panes step in lock-step: each pane's program waits paused, is asked for a batch of ticks
// (that many presses of its step key at once), runs them and waits again; once every pane has
// reached the batch's last tick, their pictures of that tick are what the page shows, and the
// next batch is asked. A picture of one pane is so never of another tick than the others'.

export const kMostPanes = 4;
export const kPaneNames = Object.freeze(['A', 'B', 'C', 'D']);

// How long a batch should take flat out (ms): about two frames of the display, or, where the turn
// between two batches (the page hearing from every pane and asking again) is long, as on a
// loaded machine, four such turns, so that it stays a small share of the run's time; never more
// than kMostBatchMs, so that the pictures still move.
export const kBatchMs = 30;
export const kMostBatchMs = 120;
// The largest batch, whatever the rate: a slow pane never runs for seconds unseen.
export const kMostBatch = 4096;

// The largest forage population side by side: a larger one is never stepped (the program builds
// it and destroys it again pass after pass, counting no pass), so its pane would never reach the
// tick the others wait at.
export const kMostPanePopulation = 3098;

// What is wrong with `text` as a pane's forage population (null: nothing).
export function panePopulationWrong(text) {
  const t = String(text ?? '').trim();
  if (!/^[0-9]{1,5}$/.test(t) || Number(t) > kMostPanePopulation) {
    return `is not a whole number of ants from 0 to ${kMostPanePopulation.toLocaleString('en')} ` +
           '(a larger population never steps)';
  }
  return null;
}

// Whether `text` is a count of panes the page takes: '1' to '4'.
export function panesValue(text) {
  const t = String(text ?? '').trim();
  return /^[1-4]$/.test(t) ? Number(t) : null;
}

// The link's keys of pane parameters: "B.HunterLifeSpan" is pane B's HunterLifeSpan. Returns
// {pane (1 for B ... 3 for D), name} or null for a key that is none.
export function paneKey(key, names) {
  const m = /^([B-D])\.(.+)$/.exec(key);
  if (!m || !names.includes(m[2])) return null;
  return {pane: kPaneNames.indexOf(m[1]), name: m[2]};
}

// The link's keys for `changes` (per pane from B on, a Map of parameter name to its own value;
// a parameter the pane does not change is pane A's).
export function paneQuery(count, changes) {
  const out = [];
  if (count > 1) out.push(['panes', String(count)]);
  for (let pane = 1; pane < count; pane++) {
    for (const [name, value] of changes[pane] ?? []) out.push([`${kPaneNames[pane]}.${name}`, value]);
  }
  return out;
}

// Each pane's eleven values: pane A's, and each later pane's own where it has one.
export function paneValues(count, first, changes, names) {
  const out = [first.slice()];
  for (let pane = 1; pane < count; pane++) {
    out.push(names.map((name, i) => {
      const own = changes[pane]?.get(name);
      return own !== undefined && own.trim() !== '' ? own : first[i];
    }));
  }
  return out;
}

// What a pane changes from pane A, in words: "HunterLifeSpan 600" or "as A".
export function paneSummary(values, first, names) {
  const changed = names.filter((_, i) => values[i].trim() !== first[i].trim())
      .map((name) => `${name} ${values[names.indexOf(name)].trim()}`);
  return changed.length ? changed.join(', ') : 'as A';
}

// The batches of a run of `count` panes to `limit` (its last tick; Infinity: until a key) from
// tick `origin`. `reached(pane, tick)` is told when a pane waits at a tick; `next(now)` says how
// many ticks to ask of every pane next (0: none now), or null while a batch is on.
export class LockStep {
  constructor(count, limit = Infinity, origin = 0) {
    this.count = count;
    this.limit = limit;
    this.target = origin;         // the tick every pane is asked to reach
    this.at = new Array(count).fill(null);  // where each pane was last told waiting
    this.shown = null;            // the last tick all panes were at together
    this.batch = 8;               // flat out: the next batch's size, learnt from the last's time
    this.askedAt = null;          // when the batch on was asked (ms)
    this.paused = false;
    this.speed = 0;               // ticks per second at most, 0 flat out
    this.due = 0;                 // capped: the ticks due and not yet asked
    this.dueAt = null;
    this.stepWanted = 0;
    this.asked = 0;               // the ticks of the batch on
    this.flat = false;            // whether it is a batch flat out (which sizes the next)
    this.last = null;             // the last batch's {ticks, took (ms)}
    this.turn = null;             // the turn between two batches (ms), learnt from batches of
                                  // different sizes: took = turn + ticks * the time of a tick
  }

  // How long the next batch flat out should take (ms).
  period() {
    return Math.min(kMostBatchMs, Math.max(kBatchMs, 4 * (this.turn ?? 0)));
  }

  // Pane `pane` waits at `tick`. True when that completes the batch: every pane is at the target.
  reached(pane, tick, now) {
    this.at[pane] = tick;
    if (!this.together()) return false;
    if (this.shown === this.target) return false;
    this.shown = this.target;
    if (this.askedAt !== null && this.asked > 0) {
      const took = Math.max(1, now - this.askedAt), last = this.last;
      if (last && Math.abs(this.asked - last.ticks) >= 0.1 * Math.max(this.asked, last.ticks)) {
        const tick = (took - last.took) / (this.asked - last.ticks);
        const turn = Math.max(0, took - tick * this.asked);
        if (tick > 0) this.turn = this.turn === null ? turn : (this.turn + turn) / 2;
      }
      this.last = {ticks: this.asked, took};
      // Flat out, the next batch takes about period() at the rate of the slowest pane.
      if (this.flat) {
        // (Rounded up when it grows, so that a small batch is never held where rounding puts it.)
        const next = this.asked / took * this.period();
        this.batch = Math.max(1, Math.min(kMostBatch, next > this.batch ? Math.ceil(next) : Math.round(next),
                                          this.batch * 4));
      }
    }
    this.askedAt = null;
    return true;
  }

  together() {
    return this.at.every((t) => t === this.target);
  }

  // The ticks left to the limit.
  left() {
    return this.limit === Infinity ? Infinity : Math.max(0, this.limit - this.target);
  }

  // How many ticks every pane is asked for now: a batch, when all are at the target (null while a
  // batch is on; 0 when nothing is due, paused or at the limit).
  next(now) {
    if (!this.together() || this.askedAt !== null) return null;
    let n;
    this.flat = false;
    if (this.stepWanted > 0) {
      n = 1;
      this.stepWanted--;
    } else if (this.paused) {
      n = 0;
    } else if (this.speed === 0) {
      n = this.batch;
      this.flat = true;
    } else {
      if (this.dueAt === null) this.dueAt = now;
      this.due = Math.min(this.due + (now - this.dueAt) * this.speed / 1000, Math.max(1, this.speed / 10));
      this.dueAt = now;
      n = Math.floor(this.due);
      this.due -= n;
    }
    n = Math.min(n, this.left());
    if (n <= 0) return 0;
    this.target += n;
    this.asked = n;
    this.askedAt = now;
    return n;
  }

  // The user's controls, for every pane at once.
  pause(paused) {
    this.paused = paused;
    this.dueAt = null;
    this.due = 0;
  }
  step() {
    if (!this.paused) this.pause(true);
    else this.stepWanted++;
  }
  setSpeed(speed) {
    this.speed = speed;
    this.dueAt = null;
    this.due = 0;
  }
}

// The caps of '+' and '-' as the programs move through them (`speeds`: the caps, then 0 flat
// out): faster from the fastest cap is flat out, slower from flat out the fastest cap.
export function faster(speed, speeds) {
  if (speed === 0) return 0;
  return speeds.find((cap) => cap > speed && cap !== 0) ?? 0;
}
export function slower(speed, speeds) {
  const caps = speeds.filter((cap) => cap !== 0);
  if (speed === 0) return caps[caps.length - 1];
  return [...caps].reverse().find((cap) => cap < speed) ?? caps[0];
}
