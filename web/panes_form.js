// The form's side-by-side part: how many panes (1 to 4) and, for each pane after A, the
// parameters it changes from pane A's (the parameter file above is pane A's; an empty cell is
// A's value), in a table of a column per pane; what the form refuses there, under it; and the
// link's part of it (panes=2&B.HunterLifeSpan=600: only what a pane changes).
import {kMostPanes, kPaneNames, paneKey, paneQuery, panesValue, paneValues} from './panes_rules.js';

const $ = (id) => document.getElementById(id);

export class PanesForm {
  // `names`: the parameters in file order; `first()`: pane A's values, as the form has them.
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
        input.setAttribute('aria-label', `pane ${kPaneNames[pane]}'s ${name} (empty: A's, ${first[i]})`);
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

  // Each pane's eleven values.
  values() {
    return paneValues(this.count(), this.first(), this.changes, this.names);
  }

  // Refuses a cell the program would not read as one number (`check(text)` answers kToken.*):
  // a run of panes starts only when every pane can. True when all can.
  check(check, kToken) {
    const bad = [];
    for (let pane = 1; pane < this.count(); pane++) {
      for (const [name, value] of this.changes[pane]) {
        const answer = check(value);
        if (answer === kToken.number) continue;
        bad.push(`${kPaneNames[pane]}'s ${name} "${value.trim()}" ${answer === kToken.several
            ? 'is more than one value' : 'is not a number the colony reads'}`);
        $(`pane-${kPaneNames[pane]}-${name}`)?.setAttribute('aria-invalid', 'true');
      }
    }
    if (bad.length) this.setError(`not started: ${bad.join('; ')}`);
    return bad.length === 0;
  }

  // The link's keys of the panes, added to `query`.
  addToQuery(query) {
    const count = this.count();
    const changes = this.changes.map((m) => new Map([...m].map(([k, v]) => [k, v.trim()])));
    for (const [key, value] of paneQuery(count, changes)) query.set(key, value);
    return query;
  }

  // Takes the link's keys of the panes out of `query` (into the form, refused ones said under
  // it): returns {rest (the query without them), refused (names)}.
  fromQuery(query, check, kToken) {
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
      else if (check && check(value) !== kToken.number) why = `${key} "${value}" is not one number the colony reads`;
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
