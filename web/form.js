// The form: the program, the colony's eleven parameters, the seed, the step limit and the speed;
// what it refuses, next to the field; and the link that holds all of it
// (?program=colony&seed=3&BugLifeSpan=900...). A value of a link that the form would refuse is
// put in its field and shown refused there, never replaced by another.
import {isProgram, kProgramNames, kPrograms} from './programs.js';

import {kSpeeds} from './constants.js';

// The slider's speeds are the caps of the programs' '+' and '-' (0 flat out).
export {kSpeeds};
const kFlatOut = kSpeeds.length - 1;

const $ = (id) => document.getElementById(id);

// ---- The rules of the fields, as pure functions (the unit tests take them alone).

const kMostSeed = 2n ** 64n;

// The seed as --seed takes it: a whole number below 2^64 (leading zeros dropped), '' when
// empty, or null when refused.
export function seedValue(text) {
  const t = text.trim();
  if (t === '') return '';
  if (/^[0-9]+$/.test(t) && BigInt(t) < kMostSeed) return BigInt(t).toString();
  return null;
}

// The step limit as --ticks takes it: '' when empty, or null when refused.
export function limitValue(text) {
  const t = text.trim();
  return t === '' || /^[1-9][0-9]{0,17}$/.test(t) ? t : null;
}

// forage's population as the field gives it to the program: a whole number, '' when empty (it
// is typed on the screen then), or null when refused. The program reads 16 bits of it and has
// no range of its own; the field keeps to what the prompt offers, and a little beyond.
export const kMostPopulation = 32767;
export function populationValue(text) {
  const t = text.trim();
  if (t === '') return '';
  if (/^[0-9]{1,5}$/.test(t) && Number(t) <= kMostPopulation) return String(Number(t));
  return null;
}

// The slider's index of a link's speed ("20", "flat-out" or "0"), or -1 when it is no cap.
export function speedIndexOf(text) {
  return kSpeeds.findIndex((s) => String(s) === text || (s === 0 && text === 'flat-out'));
}

// What the slider says of a speed, for the eye and for a screen reader alike.
export function speedText(speed, steps) {
  return speed === 0 ? 'flat out' : `at most ${speed} ${steps}/s`;
}

// The parameter file of `values` (one a field, in file order) in lines of `lines` values each.
export function parameterFileText(values, lines) {
  const out = [];
  let at = 0;
  for (const n of lines) {
    out.push(values.slice(at, at + n).map((v) => v.trim()).join(' '));
    at += n;
  }
  return out.join('\n') + '\n';
}

// The settings a link may hold besides the parameters.
export const kLinkSettings = Object.freeze(['program', 'seed', 'ticks', 'speed', 'population',
                                            'start']);

export class Form {
  // `names`: the parameter file's eleven values in file order; `shipped`: their shipped values;
  // `lines`: how many values each line of the file holds.
  constructor(names, shipped, lines) {
    this.names = names;
    this.shipped = shipped;
    this.lines = lines;
    this.fields = names.map((name, i) => this.makeField(name, shipped[i] ?? ''));
    this.errors = new Map([
      ['program', $('error-program')], ['seed', $('error-seed')], ['ticks', $('error-ticks')],
      ['speed', $('error-speed')], ['population', $('error-population')],
    ]);
    this.speedIndex = kFlatOut;
    $('speed').addEventListener('input', () => {
      this.setSpeedIndex(Number($('speed').value));
      this.setError('speed', '');
    });
    this.setSpeedIndex(kFlatOut);
  }

  makeField(name, value) {
    const label = document.createElement('label');
    label.className = 'field';
    label.textContent = name + ' ';
    const input = document.createElement('input');
    input.id = 'param-' + name;
    input.name = name;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.value = value;
    const error = document.createElement('span');
    error.className = 'error';
    error.id = 'error-' + name;
    error.setAttribute('aria-live', 'polite');
    input.setAttribute('aria-describedby', error.id);
    input.addEventListener('input', () => this.setError(name, ''));
    label.append(input, error);
    $('parameter-fields').append(label);
    return {name, input, error};
  }

  // ---- Errors, next to their fields.

  errorElement(name) {
    return this.errors.get(name) ?? this.fields.find((f) => f.name === name)?.error;
  }

  setError(name, text) {
    const element = this.errorElement(name);
    if (!element) return;
    element.textContent = text;
    const input = this.fields.find((f) => f.name === name)?.input ??
                  (name === 'program' ? null : $(name));
    if (input) input.setAttribute('aria-invalid', text ? 'true' : 'false');
  }

  clearErrors() {
    for (const name of [...this.errors.keys(), ...this.names]) this.setError(name, '');
  }

  // ---- Values.

  program() {
    return document.querySelector('input[name=program]:checked')?.value ?? null;
  }

  setProgram(name) {
    for (const r of document.querySelectorAll('input[name=program]')) r.checked = r.value === name;
  }

  setSpeedIndex(index) {
    this.speedIndex = Math.max(0, Math.min(kFlatOut, index));
    $('speed').value = String(this.speedIndex);
    const speed = kSpeeds[this.speedIndex];
    const text = speedText(speed, kPrograms[this.program() ?? 'colony'].steps);
    $('speed-shown').textContent = text;
    $('speed').setAttribute('aria-valuetext', text);
  }

  speed() {
    return kSpeeds[this.speedIndex];
  }

  resetParameters() {
    this.fields.forEach((f, i) => { f.input.value = this.shipped[i] ?? ''; });
    for (const name of this.names) this.setError(name, '');
  }

  // The parameter file as the form has it: one value per field, in the shipped file's lines.
  parameterText() {
    return parameterFileText(this.fields.map((f) => f.input.value), this.lines);
  }

  // The seed field as the programs' --seed takes it (a whole number below 2^64), '' when empty,
  // or null when refused (and said so).
  seed() {
    const value = seedValue($('seed').value);
    if (value !== null) return value;
    this.setError('seed', 'a whole number from 0 to 18446744073709551615, or empty for one drawn at random');
    return null;
  }

  // The step limit as --ticks takes it, '' when empty, or null when refused (and said so).
  limit() {
    const value = limitValue($('ticks').value);
    if (value !== null) return value;
    const program = this.program() ?? 'colony';
    this.setError('ticks', `a whole number of ${kPrograms[program].steps} from 1 on, or empty ` +
                  'for a run until a key');
    return null;
  }

  // forage's population, '' when empty, or null when refused (and said so).
  population() {
    const value = populationValue($('population').value);
    if (value !== null) return value;
    this.setError('population', `a whole number of ants from 0 to ${kMostPopulation} (the ` +
                  'prompt offers 1 to 3000), or empty to type it on the screen');
    return null;
  }

  // Refuses the parameters the form itself would not write: none, or several, in one field, by
  // the program's own token rules (`check(text)` answers kToken.*). True when all can be written.
  checkParameters(check, kToken) {
    let ok = true;
    for (const f of this.fields) {
      const answer = check(f.input.value);
      if (answer === kToken.none || answer === kToken.several) {
        this.setError(f.name, answer === kToken.none ? 'a value is needed here' : 'one value per field');
        ok = false;
      }
    }
    return ok;
  }

  // ---- The link.

  // The query of a link to what the form holds: the program, the seed (`seedUsed` when the
  // field is empty, so that the link repeats the run that was seen), the step limit, the speed
  // and, for the colony, every parameter.
  toQuery(seedUsed = '') {
    const q = new URLSearchParams();
    const program = this.program();
    if (program) q.set('program', program);
    const seed = $('seed').value.trim() || seedUsed;
    if (seed) q.set('seed', seed);
    const ticks = $('ticks').value.trim();
    if (ticks) q.set('ticks', ticks);
    const speed = this.speed();
    if (speed !== 0) q.set('speed', String(speed));
    if (program && kPrograms[program].parameters) {
      for (const f of this.fields) q.set(f.name, f.input.value.trim());
    }
    const population = $('population').value.trim();
    if (program === 'forage' && population) q.set('population', population);
    return q;
  }

  // Fills the form from a link's query. Each value goes into its field as it is; what the form
  // would refuse is said next to it. Returns the names of the settings refused and of the keys
  // that are no setting of the page.
  fromQuery(query, check, kToken) {
    const refused = [], unknown = [];
    // `worker` is the page's, not the form's: where its runs go (run_thread.js, ?worker=0).
    const known = new Set([...kLinkSettings, ...this.names, 'worker']);
    for (const key of new Set(query.keys())) {
      if (!known.has(key)) unknown.push(key);
      else if (query.getAll(key).length > 1) {
        refused.push(key);
        this.setError(key, 'given twice in the link');
      }
    }
    if (query.has('program')) {
      const name = query.get('program');
      if (isProgram(name)) {
        this.setProgram(name);
      } else {
        this.setProgram(null);
        this.setError('program', `the link's program "${name}" is none of ${kProgramNames.join(', ')}: ` +
                      'choose one');
        refused.push('program');
      }
    }
    if (query.has('seed')) {
      $('seed').value = query.get('seed');
      if (this.seed() === null) refused.push('seed');
    }
    if (query.has('ticks')) {
      $('ticks').value = query.get('ticks');
      if (this.limit() === null) refused.push('ticks');
    }
    if (query.has('speed')) {
      const text = query.get('speed');
      const index = speedIndexOf(text);
      if (index >= 0) {
        this.setSpeedIndex(index);
      } else {
        this.setError('speed', `the link's speed "${text}" is none of ` +
                      `${kSpeeds.filter((s) => s).join(', ')} (steps per second)`);
        refused.push('speed');
      }
    }
    if (query.has('population')) {
      $('population').value = query.get('population');
      if (this.population() === null) refused.push('population');
    }
    for (const f of this.fields) {
      if (!query.has(f.name)) continue;
      f.input.value = query.get(f.name);
      const answer = check ? check(f.input.value) : kToken.number;
      if (answer === kToken.none || answer === kToken.several) {
        this.setError(f.name, answer === kToken.none ? 'the link gives no value here'
                                                    : 'the link gives more than one value here');
        refused.push(f.name);
      } else if (answer === kToken.bad) {
        this.setError(f.name, 'the link\'s value is not a number the colony reads');
        refused.push(f.name);
      }
    }
    return {refused, unknown};
  }
}
