// "About the model": what each kind does and what each parameter of the colony's file means,
// with its unit, its shipped value and the range the file takes, built into the element the
// page gives (a <details>).
import {kKinds, kParameterNames} from './constants.js';

const kKindSays = Object.freeze({
  bugs: 'hatch and, once old enough, grow into cubs; hunters chase and eat them.',
  cubs: 'grow into slaves.',
  slaves: 'mate and breed litters of bugs after a gestation.',
  hunters: 'chase the bugs they see, mark their prey, and breed after feeding; overcrowded ones die.',
});

// Each parameter: what it sets and in what unit.
const kParameterSays = Object.freeze({
  BugLifeSpan: ['a new bug lives a random number of ticks below this', 'ticks'],
  CubLifeSpan: ['a new cub lives a random number of ticks below this', 'ticks'],
  SlaveLifeSpan: ['a new slave lives a random number of ticks below this', 'ticks'],
  HunterLifeSpan: ['a new hunter lives a random number of ticks below this', 'ticks'],
  SlaveMatureAge: ['the age from which every slave may mate', 'ticks'],
  HunterMatureAge: ['the age from which every hunter may breed', 'ticks'],
  SlaveGestation: ['a new slave\'s gestation lasts a random number of ticks below this', 'ticks'],
  HunterGestation: ['a new hunter\'s gestation lasts a random number of ticks below this', 'ticks'],
  SlaveLitter: ['the bugs one slave breeding brings', 'bugs'],
  HunterLitter: ['the hunters one hunter breeding brings', 'hunters'],
  HunterSightRange: ['a hunter takes as its target only a bug nearer than this', 'screen pixels'],
});

export const kParameterRange = '-32,768 to 32,767: the file\'s whole number (decimal, or $ and ' +
    'hexadecimal) keeps its low 16 bits; 0 and negative values are taken as they are';

// Fills `box` with the kinds and the parameters (`shipped`: their shipped values, in order).
export function buildAbout(box, shipped) {
  const kinds = document.createElement('ul');
  for (const {key, colour} of kKinds) {
    const item = document.createElement('li');
    const name = document.createElement('b');
    name.style.color = colour;
    name.textContent = key;
    item.append(name, ' ' + kKindSays[key]);
    kinds.append(item);
  }
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  for (const h of ['parameter', 'what it sets', 'unit', 'shipped']) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = h;
    head.append(th);
  }
  const body = table.createTBody();
  kParameterNames.forEach((name, i) => {
    const row = body.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = name;
    row.append(th);
    const [says, unit] = kParameterSays[name];
    for (const text of [says, unit, shipped[i] ?? '']) row.insertCell().textContent = text;
  });
  const range = document.createElement('p');
  range.textContent = `Every parameter takes ${kParameterRange}. colonyfix has its values ` +
      'built in, with three rules changed; forage has no parameters: its ants walk from one ' +
      'point to a target around the nest ring, leaving grey trails.';
  const intro = document.createElement('p');
  intro.textContent = 'Every individual is one pixel, and the screen is the only map: the ' +
      'creatures read the pixels\' colours to step, mate and hunt. One tick steps everyone once.';
  box.append(intro, kinds, table, range);
}
