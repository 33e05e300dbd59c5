// The statistics rows of a run, as the program writes them to its --stats file: followed while
// the run goes on (a watched run writes each row through), kept across the program instances of
// one run (a run that went back is one run), and given back as the CSV file a straight run
// would have written. The counts the chart draws are kept as numbers beside the text.

import {kStatsColumns} from './constants.js';

// The line of the column names is the first that starts with the first of them.
const kColumnsStart = kStatsColumns[0] + ',';
// The columns the page keeps as numbers, found by name in that line.
const kKept = Object.freeze({tick: 'tick', bugs: 'bugs', cubs: 'cubs', slaves: 'slaves',
                             hunters: 'hunters', alive: 'total_alive'});

function grow(array, size) {
  if (array.length >= size) return array;
  const bigger = new array.constructor(Math.max(size, array.length * 2));
  bigger.set(array);
  return bigger;
}

export class Rows {
  constructor() {
    this.reset();
  }

  // A new run: no header, no rows.
  reset() {
    this.header = '';
    this.headerDone = false;
    this.trailer = '';
    this.count = 0;
    this.firstTick = null;  // of the first row
    this.text = new Uint8Array(1 << 16);
    this.textLength = 0;
    this.ends = new Float64Array(1024);  // where each row's text ends
    this.columns = {
      tick: new Float64Array(1024), bugs: new Int32Array(1024), cubs: new Int32Array(1024),
      slaves: new Int32Array(1024), hunters: new Int32Array(1024), alive: new Int32Array(1024),
    };
    this.partial = '';
    this.listeners = this.listeners ?? [];
    this.encoder = new TextEncoder();
  }

  // Calls `f(index)` for each row as it comes.
  onRow(f) {
    this.listeners.push(f);
  }

  // The file of a new program instance of the run starts: its header lines are the run's own
  // when the run has none yet, and are passed over otherwise.
  beginFile() {
    this.partial = '';
    this.inHeader = true;
    this.trailer = '';
  }

  // More of the file, as it was written (whole lines or not).
  append(text) {
    const lines = (this.partial + text).split('\n');
    this.partial = lines.pop();
    // Room for all of them at once: a look at the file brings a few dozen rows at a time.
    const c = this.columns, room = this.count + lines.length;
    for (const k of Object.keys(c)) c[k] = grow(c[k], room);
    this.ends = grow(this.ends, room);
    let taken = '';
    for (const line of lines) {
      if (this.inHeader) {
        if (!this.headerDone) this.header += line + '\n';
        if (line.startsWith(kColumnsStart)) {
          this.inHeader = false;
          this.headerDone = true;
          const names = line.split(',');
          this.at = Object.fromEntries(Object.entries(kKept).map(([k, name]) => [k, names.indexOf(name)]));
        }
        continue;
      }
      // The notes after the rows say how the run ended: the file's last word, kept for the
      // download but no row.
      if (line.startsWith('#')) {
        this.trailer += line + '\n';
        continue;
      }
      if (line === '') continue;
      this.trailer = '';
      const cells = line.split(',');
      const at = this.at;
      const tick = Number(cells[at.tick]);
      // The rows of a run are one a tick; a row that does not follow on is from a file that
      // went back, and the rows from there are replaced.
      if (this.count > 0 && tick !== this.lastTick() + 1) {
        this.keep(taken);
        taken = '';
        this.truncate(tick - 1);
      }
      if (this.count === 0) this.firstTick = tick;
      const i = this.count++;
      c.tick[i] = tick;
      c.bugs[i] = Number(cells[at.bugs]);
      c.cubs[i] = Number(cells[at.cubs]);
      c.slaves[i] = Number(cells[at.slaves]);
      c.hunters[i] = Number(cells[at.hunters]);
      c.alive[i] = Number(cells[at.alive]);
      taken += line + '\n';
      // The text is ASCII: a character is a byte.
      this.ends[i] = this.textLength + taken.length;
      for (const f of this.listeners) f(i);
    }
    this.keep(taken);
  }

  // Rows' text, after what is kept.
  keep(text) {
    if (!text) return;
    this.text = grow(this.text, this.textLength + text.length);
    this.textLength += this.encoder.encodeInto(text, this.text.subarray(this.textLength)).written;
  }

  lastTick() {
    return this.count > 0 ? this.columns.tick[this.count - 1] : null;
  }

  // Drops the rows after `tick`.
  truncate(tick) {
    if (this.count === 0 || tick >= this.lastTick()) return;
    this.count = Math.max(0, tick - this.firstTick + 1);
    this.textLength = this.count > 0 ? this.ends[this.count - 1] : 0;
  }

  // The CSV file of the run: its header (or `header` in its place) and every row, as a Blob.
  blob(header = this.header) {
    return new Blob([header, this.text.subarray(0, this.textLength), this.trailer],
                    {type: 'text/csv'});
  }
}

// Follows the --stats file of a running program instance in its in-memory file system: the
// rows written so far, from where the last look left off. While the run is on the file has the
// temporary name the program writes it under beside its own (".stats.csv.tmp-<pid>"); once the
// run has ended it has its own.
export class StatsFollower {
  constructor(mod, path, rows) {
    this.mod = mod;
    this.path = path;
    this.rows = rows;
    this.offset = 0;
    this.decoder = new TextDecoder();
    rows.beginFile();
  }

  // The file: the temporary one while the run is on, its own once it has ended.
  file() {
    const FS = this.mod.FS;
    const slash = this.path.lastIndexOf('/');
    const dir = this.path.slice(0, slash), name = this.path.slice(slash + 1);
    try {
      const temporary = FS.readdir(dir).find((f) => f.startsWith(`.${name}.tmp-`));
      if (temporary) return dir + '/' + temporary;
      FS.stat(this.path);
      return this.path;
    } catch (e) {
      return null;
    }
  }

  // Takes what was written since the last look.
  pull() {
    const FS = this.mod.FS;
    for (let attempt = 0; attempt < 2; attempt++) {
      try {
        if (!this.stream) {
          const path = this.file();
          if (!path) return;
          // Kept open while the run is on: its rename at the end keeps the file the stream reads.
          this.stream = FS.open(path, 'r');
        }
        const size = FS.stat(this.stream.path).size;
        if (size <= this.offset) return;
        const bytes = new Uint8Array(size - this.offset);
        FS.read(this.stream, bytes, 0, bytes.length, this.offset);
        this.offset = size;
        this.rows.append(this.decoder.decode(bytes, {stream: true}));
        return;
      } catch (e) {
        // The program's end closes every stream and renames the file: open it again by name.
        this.stream = null;
      }
    }
  }

  // The stream is let go of at the end of the run.
  close() {
    try {
      if (this.stream) this.mod.FS.close(this.stream);
    } catch (e) { /* already closed by the program's end */ }
    this.stream = null;
  }
}
