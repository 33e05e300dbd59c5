// The keys a run takes from the picture, decided twice: by the canvas back end when the run is on
// the page's thread, and by the page (run_thread.js) when the run is in a worker and the page
// sends its keys on. The two must agree key for key, or a key would end a run in one way and not
// in the other; and where the page runs it is told by workerWanted.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';
import {programKey, workerWanted} from '../../../web/run_thread.js';

// The back end's own rule, from the emscripten library as it is linked.
const backendKey = (() => {
  const source = fs.readFileSync(new URL('../../../platform/canvas_backend.js', import.meta.url), 'utf8');
  let library = null;
  new Function('mergeInto', 'LibraryManager', source)((into, lib) => { library = lib; }, {library: {}});
  return library.$canvasBackend.programKey;
})();

const press = (key, more = {}) => ({
  key, ctrlKey: false, metaKey: false, altKey: false, ...more,
  getModifierState: (m) => m === 'AltGraph' && !!more.altGraph,
});

test('the page takes for the program exactly the keys the back end takes', () => {
  const cases = [
    [press('a'), true], [press(' '), true], [press('~'), true], [press('+'), true],
    [press('Enter'), true], [press('Backspace'), true], [press('ArrowRight'), true],
    [press('Tab'), false], [press('Escape'), false], [press('ArrowLeft'), false],
    [press('ArrowUp'), false], [press('PageDown'), false], [press('Home'), false],
    [press('End'), false], [press('F5'), false], [press('Shift'), false], [press('Control'), false],
    [press('c', {ctrlKey: true}), false], [press('r', {metaKey: true}), false],
    [press('f', {altKey: true}), false], [press('Enter', {ctrlKey: true}), false],
    [press('ArrowRight', {altKey: true}), false], [press('é'), false],
    // AltGr (Ctrl+Alt on some systems) types characters such as @ on German keyboards.
    [press('@', {ctrlKey: true, altKey: true, altGraph: true}), true],
  ];
  for (const [e, expected] of cases) {
    assert.equal(programKey(e), expected, `page: ${e.key}`);
    assert.equal(backendKey(e), expected, `back end: ${e.key}`);
  }
});

test('runs go on in a worker where there are workers, not in the page as one file nor with ?worker=0', () => {
  const had = globalThis.Worker;
  try {
    globalThis.Worker = function Worker() {};
    assert.equal(workerWanted({search: '?program=colony'}, undefined), true);
    assert.equal(workerWanted({search: ''}, null), true);
    assert.equal(workerWanted({search: '?worker=0'}, undefined), false);
    assert.equal(workerWanted({search: '?worker=1'}, undefined), true);
    assert.equal(workerWanted({search: ''}, {'colony.js': ''}), false);
    delete globalThis.Worker;
    assert.equal(workerWanted({search: ''}, undefined), false);
  } finally {
    if (had) globalThis.Worker = had;
  }
});
