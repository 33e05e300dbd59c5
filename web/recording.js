// Recording a run as an animated GIF: the program goes on headless with --record, as natively,
// and its recorder hands each frame over (Module.onRecordFrame, run/recorder_web.cpp): the
// frames ffmpeg gets natively, on the same steps, which gif.js writes as they come. In a worker
// of its own (record_worker.js) where the browser has workers, on the page's thread otherwise.
import {kPalette} from './constants.js';
import {GifWriter} from './gif.js';
import {runInstance} from './instance.js';

// Runs `job` ({args, dirs, files: [[path, bytes]], input: what is typed}) in a fresh instance of the program of
// `factory` on `module`; resolves with {gif (the file, or null without frames), frames, code,
// abort, err (its standard error's lines)}. `onProgress(frames)` now and then.
export async function recordFrames(factory, module, job, onProgress = () => {}) {
  const gif = new GifWriter(640, 480, kPalette);
  const err = [];
  const input = job.input ?? '';  // what is typed (forage's population)
  let typed = 0;
  const ran = await runInstance(factory, module, job.args, {
    onRecordFrame: (pixels) => {
      gif.frame(pixels);
      if (gif.frames % 25 === 0) onProgress(gif.frames);
    },
    print: () => {},
    printErr: (line) => err.push(line),
    // Then no more keys: a headless run reads the end of its input at once.
    stdin: () => (typed < input.length ? input.charCodeAt(typed++) : null),
  }, (mod) => {
    for (const dir of job.dirs) mod.FS.mkdirTree(dir);
    for (const [path, bytes] of job.files) mod.FS.writeFile(path, bytes);
  });
  return {gif: gif.frames > 0 ? gif.finish() : null, frames: gif.frames, code: ran.code,
          abort: ran.abort ?? null, err};
}

// The same in record_worker.js, the program `name` (its factory's name) loaded there.
export function recordInWorker(name, factory, module, job, onProgress = () => {}) {
  return new Promise((resolve, reject) => {
    const worker = new Worker('record_worker.js');
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.progress !== undefined) {
        onProgress(m.progress);
        return;
      }
      worker.terminate();
      if (m.failed) reject(new Error(m.failed));
      else resolve(m);
    };
    worker.onerror = (e) => {
      e.preventDefault?.();
      worker.terminate();
      reject(new Error(`the recording's worker failed: ${e.message}`));
    };
    worker.postMessage({name, factory, module, job});
  });
}
