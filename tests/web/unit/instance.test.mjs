// A run's program instance, made when the run starts or ahead of it (the run's worker makes the
// next one while the page waits): either way the run's lines, its end and its hooks must reach
// the run it was given to, not the settings it was made with. The stand-in factory below keeps
// to the programs' own rules: its print and printErr are taken when the instance is made, its
// standard input is set up then, and onExit and the page's hooks are looked up when called.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {prepareInstance, runInstance} from '../../../web/instance.js';

function standInFactory(made) {
  return async (settings) => {
    const mod = {...settings};
    const out = settings.print ?? (() => assert.fail('no print')), err = settings.printErr ?? (() => {});
    const stdin = settings.stdin ? settings.stdin() : 'keys';
    await new Promise((resolve) => settings.instantiateWasm({}, resolve));
    made.push(mod);
    mod.callMain = (args) => {
      out(`ran ${args.join(' ')} reading ${stdin}`);
      err('a warning');
      mod.onCanvasDraw?.();
      mod.onExit?.(args.length);
      const e = new Error('exit');
      e.name = 'ExitStatus';
      throw e;
    };
    return mod;
  };
}

const module = new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));

test('a run in an instance made now or made ahead gets its lines, its end and its hooks', async () => {
  for (const ahead of [false, true]) {
    const made = [];
    const factory = standInFactory(made);
    const prepared = ahead ? prepareInstance(factory, module, 'colony') : null;
    if (ahead) await prepared.made;
    const out = [], err = [];
    let drawn = 0, before = null;
    const ran = await runInstance(factory, module, ['--seed', '3'], {
      print: (line) => out.push(line), printErr: (line) => err.push(line),
      onCanvasDraw: () => drawn++,
    }, (mod) => { before = mod; }, prepared);
    assert.equal(made.length, 1, `ahead ${ahead}: one instance`);
    assert.equal(ran.mod, made[0]);
    assert.equal(before, made[0]);
    assert.equal(ran.code, 2);
    assert.deepEqual(out, ['ran --seed 3 reading keys']);
    assert.deepEqual(err, ['a warning']);
    assert.equal(drawn, 1);
  }
});

test('settings read when an instance is made reach one made for the run', async () => {
  const made = [];
  const ran = await runInstance(standInFactory(made), module, [], {print: (line) => assert.match(line, /reading none/),
                                                                   stdin: () => 'none'});
  assert.equal(ran.code, 0);
  assert.equal(made.length, 1);
});

test('a run refused before its main runs nothing in the instance made ahead', async () => {
  const made = [];
  const factory = standInFactory(made);
  const prepared = prepareInstance(factory, module);
  const ran = await runInstance(factory, module, ['x'], {print: () => assert.fail('ran')}, () => false, prepared);
  assert.deepEqual({code: ran.code, refused: ran.refused}, {code: null, refused: true});
});

test('an instance that cannot be made fails the run it is given to', async () => {
  const failing = () => Promise.reject(new Error('no memory'));
  const prepared = prepareInstance(failing, module);
  await assert.rejects(runInstance(failing, module, [], {}, null, prepared), /no memory/);
});
