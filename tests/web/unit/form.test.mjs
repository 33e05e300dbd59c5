// The form's rules, alone: what each field takes and refuses, and the parameter file it writes.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {kSpeeds, limitValue, parameterFileText, populationValue, seedValue, speedIndexOf,
        speedText} from '../../../web/form.js';

test('the seed: a whole number below 2^64, leading zeros dropped, empty for one drawn', () => {
  const cases = [
    ['', ''], ['  ', ''], ['7', '7'], [' 007 ', '7'], ['0', '0'],
    ['18446744073709551615', '18446744073709551615'], ['18446744073709551616', null],
    ['-1', null], ['1.5', null], ['1e3', null], ['abc', null], ['0x10', null], ['1 2', null],
  ];
  for (const [text, value] of cases) assert.equal(seedValue(text), value, JSON.stringify(text));
});

test('the step limit: 1 to 18 digits without a leading zero, empty for a run until a key', () => {
  const cases = [
    ['', ''], ['1', '1'], [' 900 ', '900'], ['0', null], ['01', null], ['-5', null],
    ['999999999999999999', '999999999999999999'], ['1000000000000000000', null], ['1.0', null],
  ];
  for (const [text, value] of cases) assert.equal(limitValue(text), value, JSON.stringify(text));
});

test('forage\'s population: a whole number up to 32767, empty to type it on the screen', () => {
  const cases = [
    ['', ''], ['300', '300'], [' 0300 ', '300'], ['0', '0'], ['3000', '3000'],
    ['32767', '32767'], ['32768', null], ['-1', null], ['30 0', null], ['$2A', null],
    ['123456', null],
  ];
  for (const [text, value] of cases) assert.equal(populationValue(text), value, JSON.stringify(text));
});

test('a link\'s speed is a cap by its number, flat out by 0 or its name; nothing else', () => {
  assert.equal(speedIndexOf('20'), kSpeeds.indexOf(20));
  assert.equal(speedIndexOf('flat-out'), kSpeeds.indexOf(0));
  assert.equal(speedIndexOf('0'), kSpeeds.indexOf(0));
  for (const text of ['37', '', ' 20', '20.0', 'fast']) assert.equal(speedIndexOf(text), -1, text);
  assert.equal(speedText(0, 'ticks'), 'flat out');
  assert.equal(speedText(60, 'passes'), 'at most 60 passes/s');
});

test('the parameter file: the values trimmed, in lines of four, four and three', () => {
  const values = ['1', ' 2', '3 ', '4', '5', '6', '7', '8', '9', '10', '$2A'];
  assert.equal(parameterFileText(values, [4, 4, 3]), '1 2 3 4\n5 6 7 8\n9 10 $2A\n');
});
