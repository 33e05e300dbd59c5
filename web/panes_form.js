// The form's side-by-side part: how many panes (1 to 4) and, for each pane after A, the
// settings it changes from pane A's (the colony's: the parameters, the file above being pane
// A's; forage's: the population, the Population field being A's; an empty cell is A's value),
// in a table of a column per pane; what the form refuses there, under it; and the link's part
// of it (panes=2&B.HunterLifeSpan=600, panes=3&B.population=50: only what a pane changes).
import {kMostPanes, kPaneNames, paneKey, paneQuery, panesValue, paneValues} from './panes_rules.js';

const $ = (id) => document.getElementById(id);

export class PanesForm {
  // `names`: the settings a pane may change (the parameters in file order); `first()`: pane A's
  // values, as the form has them. use() changes both for another program.
  constructor(names, first) {
    this.names = names;
    this.first = first;
    this.changes = Array.from({length: kMostPanes}, () => new Map());
    this.select = $('panes');
    this.select.addEventListener('change', () => {
      this.setError('');
      this.build();
    });
    this.build();
  }

  // The settings of another program's panes (its changes are kept by name: going back to a
  // program finds its own).
  use(names, first) {
    if (this.names === names) return;
    this.names = names;
    this.first = first;
    this.build();
  }

  // Pane `pane`'s own values, by name (only the current program's).
  own(pane) {
    return new Map([...this.changes[pane]].filter(([name]) => this.names.includes(name)));
  }

  // The panes the form asks for (1: the page's single run).
  count() {
    return panesValue(this.select.value) ?? 1;
  }

  setCount(n) {
    this.select.value = String(n);
    this.build();
  }

  setError(text) {
    $('error-panes').textContent = text;
  }

  // The table of the panes after A, a row per parameter; A's value is each cell's placeholder.
  build() {
    const box = $('pane-fields'), count = this.count(), first = this.first();
    if (count < 2) {
      box.replaceChildren();
      return;
    }
    const table = document.createElement('table');
    table.className = 'pane-table';
    const head = table.createTHead().insertRow();
    const corner = document.createElement('th');
    corner.textContent = 'parameter';
    head.append(corner);
    for (let pane = 1; pane < count; pane++) {
      const th = document.createElement('th');
      th.textContent = kPaneNames[pane];
      th.scope = 'col';
      head.append(th);
    }
    const body = table.createTBody();
    this.names.forEach((name, i) => {
      const row = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      const shown = document.createElement('small');
      shown.textContent = `A ${first[i]}`;
      th.append(name, document.createElement('br'), shown);
      row.append(th);
      for (let pane = 1; pane < count; pane++) {
        const input = document.createElement('input');
        input.id = `pane-${kPaneNames[pane]}-${name}`;
        input.autocomplete = 'off';
        input.spellcheck = false;
        input.inputMode = 'numeric';
        input.placeholder = first[i];
        input.value = this.changes[pane].get(name) ?? '';
        input.setAttribute('aria-label', `pane ${kPaneNames[pane]}'s ${name} (empty: A's, ${first[i] || 'none'})`);
        input.addEventListener('input', () => {
          this.setError('');
          input.removeAttribute('aria-invalid');
          if (input.value.trim() === '') this.changes[pane].delete(name);
          else this.changes[pane].set(name, input.value);
          input.classList.toggle('changed', input.value.trim() !== '');
        });
        input.classList.toggle('changed', input.value.trim() !== '');
        row.insertCell().append(input);
      }
    });
    box.replaceChildren(table);
  }

  // Pane A's placeholders follow its fields.
  refresh() {
    if (this.count() > 1) this.build();
  }

  // Each pane's values (the colony's eleven, forage's population).
  values() {
    return paneValues(this.count(), this.first(), this.changes, this.names);
  }

  // Refuses a cell the program would not read (`wrong(text)`: null when it would, else what is
  // wrong with it, "is not a number the colony reads"): a run of panes starts only when every
  // pane can. True when all can.
  check(wrong) {
    const bad = [];
    for (let pane = 1; pane < this.count(); pane++) {
      for (const [name, value] of this.own(pane)) {
        const why = wrong(value);
        if (why === null) continue;
        bad.push(`${kPaneNames[pane]}'s ${name} "${value.trim()}" ${why}`);
        $(`pane-${kPaneNames[pane]}-${name}`)?.setAttribute('aria-invalid', 'true');
      }
    }
    if (bad.length) this.setError(`not started: ${bad.join('; ')}`);
    return bad.length === 0;
  }

  // The link's keys of the panes, added to `query`.
  addToQuery(query) {
    const count = this.count();
    const changes = this.changes.map((_, pane) => new Map([...this.own(pane)].map(([k, v]) => [k, v.trim()])));
    for (const [key, value] of paneQuery(count, changes)) query.set(key, value);
    return query;
  }

  // Takes the link's keys of the panes out of `query` (into the form, refused ones said under
  // it; `wrong` as for check(), or null to take any value): returns {rest (the query without
  // them), refused (names)}.
  fromQuery(query, wrong) {
    const rest = new URLSearchParams(), refused = [], said = [];
    let count = 1;
    if (query.has('panes')) {
      const all = query.getAll('panes'), n = panesValue(all[0]);
      if (all.length > 1 || n === null) {
        refused.push('panes');
        said.push(all.length > 1 ? 'panes is given twice in the link'
                                 : `the link's panes "${all[0]}" is none of 1 to ${kMostPanes}`);
      } else {
        count = n;
      }
    }
    for (const m of this.changes) m.clear();
    for (const key of new Set(query.keys())) {
      if (key === 'panes') continue;
      const at = paneKey(key, this.names);
      if (!at) {
        for (const v of query.getAll(key)) rest.append(key, v);
        continue;
      }
      const values = query.getAll(key);
      const value = values[0];
      let why = null;
      if (at.pane >= count) why = `the link has no pane ${kPaneNames[at.pane]} (panes=${count})`;
      else if (values.length > 1) why = `${key} is given twice in the link`;
      else if (wrong && wrong(value) !== null) why = `${key} "${value}" ${wrong(value)}`;
      this.changes[at.pane].set(at.name, value);
      if (why) {
        refused.push(key);
        said.push(why);
      }
    }
    this.setCount(count);
    for (const key of refused) {
      const at = paneKey(key, this.names);
      if (at && at.pane < count) $(`pane-${kPaneNames[at.pane]}-${at.name}`)?.setAttribute('aria-invalid', 'true');
    }
    this.setError(said.join('; '));
    return {rest, refused};
  }
}
