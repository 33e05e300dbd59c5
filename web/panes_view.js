// What the page shows of a run of side-by-side panes: a box per pane (what it changes, its
// picture, its legend, and once it has ended its exit code and downloads) in #panes-box, and
// the chart overlaying them in #panes-chart. The pictures and the legends are all of the tick
// the panes stand at together, drawn at most once a frame.
import {kKinds} from './chart_draw.js';
import {kDashWords, PanesChart, rowsUpTo} from './panes_chart.js';
import {paint} from './panes.js';
import {kPaneNames, paneSummary} from './panes_rules.js';
import {pickRadius, pixelsNear} from './pick.js';

const $ = (id) => document.getElementById(id);
const count = (n) => n.toLocaleString('en');

export class PanesView {
  // `on`: key(e) (a key on a pane's picture: true when it was the programs'), inspect(pane, x, y),
  // colours() (the individuals' colours, for picking).
  constructor(on) {
    this.on = on;
    this.box = $('panes-box');
    this.chart = new PanesChart($('panes-chart'));
    this.run = null;
    this.boxes = [];
    this.shownSet = -1;
    this.ticksDrawn = [];   // for the tests: the ticks of every pane at each frame drawn
    for (const r of document.querySelectorAll('input[name=chart-scale]')) {
      r.addEventListener('change', () => { this.chart.scale = r.value; this.chart.dirty = true; });
    }
    for (const r of document.querySelectorAll('input[name=chart-view]')) {
      r.addEventListener('change', () => { this.chart.view = r.value; this.chart.dirty = true; });
    }
  }

  // A new run of panes (`values`: each pane's values of `names`, the colony's eleven parameters
  // or forage's population; `first`: what pane A's are, in words).
  begin(run, values, names, first = 'the parameter file') {
    this.run = run;
    this.shownSet = -1;
    this.ticksDrawn = [];
    this.chart.scale = document.querySelector('input[name=chart-scale]:checked')?.value ?? 'log';
    this.chart.view = document.querySelector('input[name=chart-view]:checked')?.value ?? 'time';
    this.chart.reset(run.count);
    this.box.dataset.panes = String(run.count);
    this.boxes = run.panes.map((pane, i) => {
      const section = document.createElement('section');
      section.className = 'pane';
      section.setAttribute('aria-label', `pane ${pane.name}`);
      const head = document.createElement('h2');
      head.textContent = `${pane.name}: ${i === 0 ? first : paneSummary(values[i], values[0], names)}` +
                         (run.withStats ? ` (${kDashWords[i]} on the chart)` : '');
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 480;
      canvas.tabIndex = 0;
      canvas.className = 'pane-screen';
      canvas.id = `pane-screen-${pane.name}`;
      canvas.setAttribute('aria-label', `pane ${pane.name}'s screen; keys typed here go to every pane, ` +
                          'a click shows who stands there');
      canvas.addEventListener('keydown', (e) => {
        if (this.on.key(e)) e.preventDefault();
      });
      canvas.addEventListener('pointerdown', (e) => this.pointerDown(i, canvas, e));
      // The individual inspected on this pane, ringed on its picture.
      const picture = document.createElement('div');
      picture.className = 'pane-picture';
      const mark = document.createElement('div');
      mark.className = 'pane-mark';
      mark.hidden = true;
      mark.setAttribute('aria-hidden', 'true');
      picture.append(canvas, mark);
      const legend = document.createElement('div');
      legend.className = 'pane-legend';
      legend.id = `pane-legend-${pane.name}`;
      // (forage counts no kinds: its legend is the pane's population.)
      const items = !run.withStats ? [] : kKinds.map(({key, colour}) => {
        const item = document.createElement('span');
        item.className = 'kind';
        item.style.color = colour;
        item.dataset.kind = key;
        legend.append(item);
        return {key, item};
      });
      const died = document.createElement('span');
      died.className = 'pane-died';
      legend.append(died);
      if (!run.withStats) {
        const population = document.createElement('span');
        population.className = 'pane-population';
        population.textContent = `population ${pane.population}`;
        legend.append(population);
      }
      const outcome = document.createElement('div');
      outcome.className = 'pane-outcome buttons';
      section.append(head, picture, legend, outcome);
      return {section, canvas, mark, marked: null, legend, items, died, outcome, head};
    });
    this.box.replaceChildren(...this.boxes.map((b) => b.section));
    this.showLegends();
  }

  // Rings the point {x, y} of pane `i`'s screen (null: none), and no other pane's.
  showMark(i, point) {
    this.boxes.forEach((b, j) => {
      b.marked = j === i ? point : null;
      this.placeMark(b);
    });
  }

  placeMark(b) {
    b.mark.hidden = !b.marked;
    if (!b.marked) return;
    const scale = b.canvas.clientWidth / 640;
    b.mark.style.left = `${(b.marked.x + 0.5) * scale}px`;
    b.mark.style.top = `${(b.marked.y + 0.5) * scale}px`;
  }

  // Where a click or a tap on pane `i` asks: the individual nearest it, as on the single picture.
  pointerDown(i, canvas, e) {
    if (e.button !== 0 || !this.run) return;
    const rect = canvas.getBoundingClientRect();
    if (!(rect.width > 0)) return;
    const x = Math.floor((e.clientX - rect.left) * 640 / rect.width);
    const y = Math.floor((e.clientY - rect.top) * 480 / rect.height);
    if (x < 0 || y < 0 || x >= 640 || y >= 480) return;
    const pixels = this.run.panes[i].pixels;
    const near = pixels ? pixelsNear(pixels, 640, 480, x, y, pickRadius(e.pointerType, 640, rect.width), this.on.colours())
                        : [];
    const at = near[0] ?? {x, y};
    this.on.inspect(i, at.x, at.y);
  }

  // Each frame: a new set of pictures (the panes stood together at a new tick) is drawn.
  frame() {
    const run = this.run;
    if (!run || run.set === this.shownSet) return;
    this.shownSet = run.set;
    const ticks = [];
    run.panes.forEach((pane, i) => {
      if (pane.pixels) paint(this.boxes[i].canvas, pane.pixels);
      ticks.push(pane.shownTick);
    });
    this.ticksDrawn.push(ticks);
    if (this.ticksDrawn.length > 10000) this.ticksDrawn.splice(0, 5000);
    if (run.withStats) this.chart.update(run.panes.map((p) => p.rows), run.tick);
    this.showLegends();
  }

  // Each pane's counts at the tick shown, and the chart's text alternative.
  showLegends() {
    const run = this.run;
    if (!run || !run.withStats) return;
    const said = [];
    run.panes.forEach((pane, i) => {
      const n = rowsUpTo(pane.rows, run.tick), c = pane.rows.columns;
      for (const {key, item} of this.boxes[i].items) {
        const text = `${key} ${n > 0 ? count(c[key][n - 1]) : ''}`;
        if (item.textContent !== text) item.textContent = text;
      }
      const died = pane.diedOut !== null && pane.diedOut <= run.tick ? `died out at tick ${count(pane.diedOut)}` : '';
      if (this.boxes[i].died.textContent !== died) this.boxes[i].died.textContent = died;
      if (n > 0) said.push(`${pane.name}: ${kKinds.map(({key}) => `${key} ${count(c[key][n - 1])}`).join(', ')}`);
    });
    const text = said.length ? `tick ${count(run.tick ?? 0)}: ${said.join('; ')}` : 'no rows yet';
    if ($('panes-chart-said').textContent !== text) $('panes-chart-said').textContent = text;
  }

  drawChart() {
    this.chart.draw();
  }

  // Each pane's run as saved (its checkpoint, the native --checkpoint's file) as a download
  // named for its pane and tick: `colony-seed5-B-tick310.ckpt` (`step` names the tick).
  runLink(pane, stem, offer, step) {
    if (!pane.saved) return null;
    const a = document.createElement('a');
    a.className = 'button pane-run';
    a.textContent = `Run at ${step} ${count(pane.saved.tick)}`;
    a.setAttribute('aria-label', `pane ${pane.name}'s run at ${step} ${count(pane.saved.tick)}, as a checkpoint file`);
    offer(a, pane.saved.bytes, 'application/octet-stream', `${stem}-${pane.name}-${step}${pane.saved.tick}.ckpt`);
    return a;
  }

  // Save run, while the panes go on: each pane's checkpoint of the tick they all stood at.
  saved(run, stem, offer, step) {
    run.panes.forEach((pane, i) => {
      const a = this.runLink(pane, stem, offer, step);
      if (a) this.boxes[i].outcome.replaceChildren(a);
    });
  }

  // Each pane's recording (`made`: {pane (its name), name (the file's), bytes, frames}), offered
  // under it in the place of the last one.
  recorded(made, offer) {
    for (const m of made) {
      const box = this.boxes[kPaneNames.indexOf(m.pane)];
      if (!box) continue;
      box.outcome.querySelector('a.pane-gif')?.remove();
      const a = document.createElement('a');
      a.className = 'button pane-gif';
      a.textContent = `GIF (${count(m.frames)} frames)`;
      a.setAttribute('aria-label', `pane ${m.pane}'s recording, ${count(m.frames)} frames, as a GIF`);
      offer(a, m.bytes, 'image/gif', m.name);
      box.outcome.append(a);
    }
  }

  // The run's end: each pane's exit code and its downloads (`offer(link, data, type, name)`).
  end(run, stem, statsBlob, offer, meanings, step = 'tick') {
    this.frame();
    this.showLegends();
    run.panes.forEach((pane, i) => {
      const box = this.boxes[i], e = pane.ended;
      const parts = [];
      const code = document.createElement('span');
      code.className = 'pane-code';
      code.textContent = e.code === null ? `aborted: ${e.abort}` : `exit ${e.code}, ${count(e.steps)} ticks`;
      if (meanings[e.code]) code.title = meanings[e.code];
      parts.push(code);
      const name = `${stem}-${kPaneNames[i]}`;
      if (pane.snapshot) {
        const a = document.createElement('a');
        a.className = 'button pane-png';
        a.textContent = 'PNG';
        a.setAttribute('aria-label', `pane ${pane.name}'s screen as PNG`);
        offer(a, pane.snapshot, 'image/png', name + '.png');
        parts.push(a);
      }
      if (pane.rows.header) {
        const a = document.createElement('a');
        a.className = 'button pane-csv';
        a.textContent = 'CSV';
        a.setAttribute('aria-label', `pane ${pane.name}'s statistics as CSV`);
        offer(a, statsBlob(pane, name), 'text/csv', name + '.csv');
        parts.push(a);
      }
      const saved = this.runLink(pane, stem, offer, step);
      if (saved) parts.push(saved);
      box.outcome.replaceChildren(...parts);
      if (pane.final) paint(box.canvas, pane.final);
    });
  }

  // The panes' pictures sized to `width` CSS pixels each.
  fit(width) {
    for (const b of this.boxes) {
      b.section.style.width = width + 'px';
      b.canvas.style.width = width + 'px';
      b.canvas.style.height = width * 3 / 4 + 'px';
      this.placeMark(b);
    }
  }

  clear() {
    this.run = null;
    this.boxes = [];
    this.box.replaceChildren();
  }
}
