// The worker a recording goes on in (recording.js): the program `name`'s script is loaded here
// and the run recorded by recording.js's recordFrames. A classic worker, as the programs'
// scripts are classic scripts that define their factory (importScripts).
//
// Message in: {name, factory, module, job}. Out: {progress: frames} now and then; then {gif,
// frames, code, abort, err}, or {failed: message}.
'use strict';

const loader = import('./recording.js');

self.onmessage = (e) => {
  const {name, factory, module, job} = e.data;
  loader.then(({recordFrames}) => {
    importScripts(name + '.js');
    return recordFrames(self[factory], module, job, (frames) => self.postMessage({progress: frames}));
  }).then((result) => self.postMessage(result, result.gif ? [result.gif.buffer] : []),
          (error) => self.postMessage({failed: String(error && error.message || error)}));
};
