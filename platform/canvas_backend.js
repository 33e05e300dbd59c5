// The page side of the canvas back end (canvas_backend.cpp), linked with --js-library.
// Under MODULARIZE `Module` is one program instance, so each run (and each program on a page)
// keeps its own canvas state, keys and clicks in Module.canvasState. The page sets
// Module.canvas before the run (and sizes it itself: the backing store is 640 x 480) and may set
// these hooks, called synchronously:
//   onCanvasDraw()                       a picture was drawn
//   onCanvasStatus({step, stepName, speed, paused})   a watched run's state changed
//   onCanvasInspect(json, text)          a click's inspection, as the run printed it
//   onCanvasOutput(path, step)           an output written while the run goes on (a checkpoint
//                                        after `step`): read it from FS now, it is replaced later
//   onCanvasReading(reading)             a line read began (true) or ended
// While the run is on it may call Module.canvasPress(key) (a key as if typed on the canvas, by
// its KeyboardEvent.key: ' ', '.', '+', 'ArrowRight', 'Enter', ...), Module.canvasCloseInput()
// (the input ends, as when a window is closed: a run ends, a line read ends),
// Module.canvasSetSpeed(speed) (a speed cap, 0 flat out, as the keys '+' and '-' set it),
// Module.canvasInspectAt(x, y) (an inspection of a point, as a click there), Module.canvasPixels()
// (the screen now, as palette indices) and
// Module.canvasRequestSave() (asks for the run's whole state, answered through onCanvasOutput).
// It reads Module.canvasSteps and Module.canvasStatus whenever it likes, and once the run is
// over Module.canvasFinal (the last screen).
// A run in a worker (web/run_worker.js) has no canvas: it sets Module.canvasSink(pixels)
// instead, which is handed each picture as a copy of its palette indices, and calls
// Module.canvasFrameDue() whenever the page is ready for the next one; the page draws it, and
// sends on the keys (canvasPress(key, repeat)) and clicks (canvasInspectAt) it takes itself.
mergeInto(LibraryManager.library, {
  $canvasBackend: {
    width: 640,
    height: 480,
    // The state of a new run, whichever way it is shown.
    newState: function(pixels) {
      var st = {
        pixels: pixels, frame: 0, drawn: -1, raf: 0, drawnAt: -Infinity, waited: false,
        chars: '', keys: [], clicks: [], closed: false, saveWanted: false, speedWanted: -1,
        charWaiter: null, waiter: null, resume: null, channel: new MessageChannel(), sink: null,
      };
      // A message, unlike setTimeout(0), is not held back by the browser's 4 ms clamp.
      st.channel.port1.onmessage = function() {
        var w = st.resume;
        st.resume = null;
        if (w) w();
      };
      return st;
    },
    // A run in a worker: its pictures go to Module.canvasSink when the page is ready for one.
    openSink: function(pixels) {
      var cb = canvasBackend, st = cb.newState(pixels);
      st.sink = Module.canvasSink;
      cb.draw(st);
      cb.expose(st);
      Module.canvasFrameDue = function() {
        if (Module.canvasState === st && cb.due(st, performance.now())) cb.draw(st);
      };
      return 0;
    },
    // What the page may call while the run `st` is on.
    expose: function(st) {
      var cb = canvasBackend;
      Module.canvasState = st;
      Module.canvasSteps = 0;
      Module.canvasStatus = null;
      Module.canvasFinal = null;
      // `times` presses at once (side-by-side panes step a batch of ticks so): the program
      // wakes once for all of them.
      Module.canvasPress = function(key, repeat, times) {
        if (Module.canvasState !== st) return;
        var e = {key: key, repeat: !!repeat, ctrlKey: false, metaKey: false, altKey: false,
                 getModifierState: function() { return false; }};
        for (var i = 1; i < (times || 1); i++) cb.queueKey(st, e);
        cb.keyDown(st, e);
      };
      Module.canvasCloseInput = function() {
        if (Module.canvasState !== st) return;
        st.closed = true;
        cb.wakeWaiters(st);
      };
      // The screen as it is now, palette indices (a view of the program's memory: read it at once).
      Module.canvasPixels = function() {
        return Module.canvasState === st ? HEAPU8.subarray(st.pixels, st.pixels + cb.width * cb.height) : null;
      };
      // A point to inspect, as a click there would (the page follows an individual with these).
      Module.canvasInspectAt = function(x, y) {
        if (Module.canvasState !== st) return;
        st.clicks.push({x: x, y: y});
        cb.wakeWaiters(st);
      };
      // A speed cap (steps per second; 0 flat out), taken by a run with --controls at its next
      // step as the keys' '+' and '-' are.
      Module.canvasSetSpeed = function(speed) {
        if (Module.canvasState !== st || !(speed >= 0)) return;
        st.speedWanted = speed;
        cb.wakeWaiters(st);
      };
      Module.canvasRequestSave = function() {
        if (Module.canvasState !== st) return;
        st.saveWanted = true;
        cb.wakeWaiters(st);
      };
    },
    // The code of the one key beyond the characters, as canvas_backend.cpp has it.
    keyRight: 0x100,
    // Wakes a sleeping program. A program that ends with exit() right after waking throws
    // ExitStatus out of wakeUp; that ending is normal and is reported through onExit.
    wake: function(wakeUp) {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
    // Calls one of the page's hooks; a hook that fails must not take the program down with it.
    hook: function(name, a, b) {
      if (!Module[name]) return;
      try {
        Module[name](a, b);
      } catch (e) {
        console.error('the page\'s ' + name + ' failed: ' + (e && e.stack || e));
      }
    },
    draw: function(st) {
      var n = canvasBackend.width * canvasBackend.height;
      if (st.sink) {
        st.sink(HEAPU8.slice(st.pixels, st.pixels + n));
      } else {
        canvasBackend.paint(st, HEAPU8.subarray(st.pixels, st.pixels + n));  // a fresh view: memory may grow
      }
      st.drawn = st.frame;
      st.drawnAt = performance.now();
      st.waited = false;
      canvasBackend.hook('onCanvasDraw');
    },
    // Whether the picture is due: a run going flat out changes its picture every frame; it is
    // drawn every other frame of a 60 Hz display, which gives the run the thread's time of the
    // other (the picture and its copy to the screen take about a tenth of it). A run that waits
    // (paused, capped or stepped) is drawn at the next frame, so that what it stopped on shows
    // at once.
    due: function(st, now) {
      return st.frame !== st.drawn && (st.waited || now - st.drawnAt >= 30);
    },
    paint: function(st, src) {
      var n = src.length;
      var dst = st.rgba, lut = st.lut;
      for (var i = 0; i < n; i++) dst[i] = lut[src[i]];
      st.context.putImageData(st.image, 0, 0);
    },
    // Wakes whatever the program sleeps in for input: a line read, a watched run's wait.
    wakeWaiters: function(st) {
      if (st.charWaiter && (st.chars.length || st.closed)) {
        var c = st.charWaiter;
        st.charWaiter = null;
        canvasBackend.wake(c);
      }
      if (st.waiter) st.waiter();
    },
    codeOf: function(key) {
      if (key === 'ArrowRight') return canvasBackend.keyRight;
      if (key === 'Enter') return 10;
      if (key === 'Backspace') return 8;
      return key.charCodeAt(0);
    },
    // Which keys the program gets: the keys that type (a printable character, Space, Enter,
    // Backspace) and the Right arrow (it steps a paused run). The others are the page's and the
    // browser's: Tab and Shift+Tab move the focus, the other arrows, Page Up/Down, Home and End
    // scroll, Escape, the function keys and every Ctrl, Alt or Meta chord are shortcuts, and a
    // modifier alone is on the way to one of those; none of them reaches the program, so none
    // ends a run by accident.
    programKey: function(e) {
      var key = e.key, chord = e.ctrlKey || e.metaKey || e.altKey;
      var altGraph = e.getModifierState && e.getModifierState('AltGraph');
      if (key === 'ArrowRight') return !chord;
      if (key === 'Enter' || key === 'Backspace') return !chord;
      return key.length === 1 && key >= ' ' && key <= '~' && (!chord || altGraph);
    },
    // As the window back end takes keys: Backspace (held too) and Enter (once per press) edit
    // a line, printable characters are typed, and every key pressed (not held, but for the
    // Right arrow, which keeps stepping) is a key press of its own.
    keyDown: function(st, e) {
      if (!canvasBackend.queueKey(st, e)) return;
      // The key was the program's: Space must not scroll the page, nor Backspace go back.
      if (e.preventDefault) e.preventDefault();
      canvasBackend.wakeWaiters(st);
    },
    // The key queued for the program without waking it; false when it is none of its keys.
    queueKey: function(st, e) {
      if (!canvasBackend.programKey(e)) return false;
      var key = e.key;
      var typed = key.length === 1;
      if (key === 'Backspace') {
        st.chars += '\b';
      } else if (key === 'Enter') {
        if (!e.repeat) st.chars += '\n';
      } else if (typed) {
        st.chars += key;
      }
      if (!e.repeat || key === 'ArrowRight') st.keys.push(canvasBackend.codeOf(key));
      return true;
    },
    // A press of the primary button (a tap) at the picture's pixel under it, or where the
    // page's Module.canvasPick(x, y, pixels, pointerType, shownWidth) moves it (the individual
    // nearest it, say): {x, y}, or null to keep the pixel.
    pointerDown: function(st, e) {
      if (e.button !== 0) return;
      var cb = canvasBackend, rect = st.canvas.getBoundingClientRect();
      if (!(rect.width > 0 && rect.height > 0)) return;
      var x = Math.floor((e.clientX - rect.left) * cb.width / rect.width);
      var y = Math.floor((e.clientY - rect.top) * cb.height / rect.height);
      if (x < 0 || y < 0 || x >= cb.width || y >= cb.height) return;
      var point = {x: x, y: y};
      if (Module.canvasPick) {
        try {
          var picked = Module.canvasPick(x, y, HEAPU8.subarray(st.pixels, st.pixels + cb.width * cb.height),
                                         e.pointerType, rect.width);
          if (picked) point = {x: picked.x, y: picked.y};
        } catch (err) {
          console.error('the page\'s canvasPick failed: ' + (err && err.stack || err));
        }
      }
      st.clicks.push(point);
      cb.wakeWaiters(st);
    },
    // What waits, as kInput* bits; asking takes nothing (CanvasTakeSave takes a save request).
    input: function(st) {
      return (st.keys.length ? 1 : 0) | (st.clicks.length ? 2 : 0) | (st.saveWanted ? 4 : 0) |
             (st.closed ? 8 : 0) | (st.speedWanted >= 0 ? 16 : 0);
    },
  },

  CanvasOpen__deps: ['$canvasBackend'],
  CanvasOpen: function(pixels, palette, reason, reasonSize) {
    var cb = canvasBackend, canvas = Module.canvas;
    if (Module.canvasSink) return cb.openSink(pixels);
    if (!canvas || !canvas.getContext) {
      stringToUTF8('the page gives the program no canvas', reason, reasonSize);
      return 1;
    }
    canvas.width = cb.width;
    canvas.height = cb.height;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) {
      stringToUTF8('the canvas has no 2d context', reason, reasonSize);
      return 2;
    }
    var st = cb.newState(pixels);
    st.canvas = canvas;
    st.context = context;
    st.image = context.createImageData(cb.width, cb.height);
    st.lut = new Uint32Array(256);
    st.rgba = new Uint32Array(st.image.data.buffer);
    // ImageData is RGBA bytes: a little-endian 32-bit word of it is 0xAABBGGRR.
    for (var i = 0; i < 256; i++) {
      var rgb = HEAPU32[(palette >> 2) + (i & 15)];
      st.lut[i] = (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0;
    }
    st.onKey = function(e) { cb.keyDown(st, e); };
    st.onPointer = function(e) { cb.pointerDown(st, e); };
    canvas.addEventListener('keydown', st.onKey);
    canvas.addEventListener('pointerdown', st.onPointer);
    var frame = function(now) {
      st.raf = requestAnimationFrame(frame);
      if (cb.due(st, now)) cb.draw(st);
    };
    st.raf = requestAnimationFrame(frame);
    cb.draw(st);
    cb.expose(st);
    return 0;
  },

  CanvasClose__deps: ['$canvasBackend'],
  CanvasClose: function() {
    var st = Module.canvasState;
    if (!st) return;
    if (!st.sink) {
      cancelAnimationFrame(st.raf);
      st.canvas.removeEventListener('keydown', st.onKey);
      st.canvas.removeEventListener('pointerdown', st.onPointer);
    }
    st.channel.port1.close();
    canvasBackend.draw(st);  // the last picture stays on the page
    // The last screen, copied: its memory is the program's, given back once the run has ended.
    Module.canvasFinal = HEAPU8.slice(st.pixels, st.pixels + 640 * 480);
    Module.canvasState = null;
  },

  CanvasYield__deps: ['$canvasBackend'],
  CanvasYield: function() {
    var st = Module.canvasState;
    st.frame++;
    Asyncify.handleSleep(function(wakeUp) {
      st.resume = function() { canvasBackend.wake(wakeUp); };
      st.channel.port2.postMessage(0);
    });
  },

  CanvasWait__deps: ['$canvasBackend'],
  CanvasWait: function(ms) {
    var st = Module.canvasState, cb = canvasBackend;
    st.frame++;
    st.waited = true;
    Asyncify.handleSleep(function(wakeUp) {
      if (st.keys.length || st.clicks.length || st.closed || st.saveWanted || st.speedWanted >= 0) {
        wakeUp();  // at once, without unwinding
        return;
      }
      var timer = 0, done = false;
      var wake = function() {
        if (done) return;
        done = true;
        st.waiter = null;
        if (timer) clearTimeout(timer);
        cb.wake(wakeUp);
      };
      st.waiter = wake;
      // A short wait is one turn of the browser: a timer would be held back to 4 ms or more.
      if (ms > 4) {
        timer = setTimeout(wake, ms);
      } else {
        st.resume = wake;
        st.channel.port2.postMessage(0);
      }
    });
  },

  CanvasInput__deps: ['$canvasBackend'],
  CanvasInput: function() {
    return canvasBackend.input(Module.canvasState);
  },

  CanvasTakeSave: function() {
    var st = Module.canvasState, was = st.saveWanted;
    st.saveWanted = false;
    return was ? 1 : 0;
  },

  CanvasTakeSpeed: function() {
    var st = Module.canvasState, speed = st.speedWanted;
    st.speedWanted = -1;
    return speed;
  },

  CanvasPeekKey: function() {
    var st = Module.canvasState;
    return st.keys.length ? st.keys[0] : -1;
  },

  CanvasTakeKey: function() {
    var st = Module.canvasState;
    var code = st.keys.shift();
    // Its character was typed too; a line read later must not get it.
    if (code < 0x100 && st.chars.length && st.chars.charCodeAt(0) === code)
      st.chars = st.chars.substring(1);
  },

  CanvasTakeClick: function(x, y) {
    var c = Module.canvasState.clicks.shift();
    if (!c) return 0;
    HEAP32[x >> 2] = c.x;
    HEAP32[y >> 2] = c.y;
    return 1;
  },

  CanvasTakeChar: function() {
    var st = Module.canvasState;
    if (!st.chars.length) return -1;
    var c = st.chars.charCodeAt(0);
    st.chars = st.chars.substring(1);
    return c;
  },

  CanvasWaitChar__deps: ['$canvasBackend'],
  CanvasWaitChar: function() {
    var st = Module.canvasState;
    Asyncify.handleSleep(function(wakeUp) {
      if (st.chars.length || st.closed) {
        wakeUp();  // at once, without unwinding
        return;
      }
      st.charWaiter = wakeUp;
    });
  },

  CanvasSettleKeys__deps: ['$canvasBackend'],
  CanvasSettleKeys: function() {
    var st = Module.canvasState, cb = canvasBackend;
    st.keys = [];
    for (var i = 0; i < st.chars.length; i++) st.keys.push(st.chars.charCodeAt(i));
    st.clicks = [];
    return cb.input(st);
  },

  CanvasShow: function() {
    Module.canvasState.frame++;
    Module.canvasState.waited = true;  // a line is being read: what is typed shows at once
  },

  CanvasReading__deps: ['$canvasBackend'],
  CanvasReading: function(reading) {
    canvasBackend.hook('onCanvasReading', !!reading);
  },

  CanvasStatus__deps: ['$canvasBackend'],
  CanvasStatus: function(step, stepName, speed, paused) {
    var st = Module.canvasState, cb = canvasBackend;
    // A paused run's picture is on the canvas when the page is told that it paused (the page
    // and its user read the picture with that status), not a display frame later.
    if (paused && st && !st.sink) cb.paint(st, HEAPU8.subarray(st.pixels, st.pixels + cb.width * cb.height));
    Module.canvasSteps = step;
    Module.canvasStatus = {step: step, stepName: UTF8ToString(stepName), speed: speed,
                           paused: !!paused};
    canvasBackend.hook('onCanvasStatus', Module.canvasStatus);
  },

  CanvasInspected__deps: ['$canvasBackend'],
  CanvasInspected: function(text, json) {
    canvasBackend.hook('onCanvasInspect', UTF8ToString(json), UTF8ToString(text));
  },

  CanvasOutput__deps: ['$canvasBackend'],
  CanvasOutput: function(path, step) {
    canvasBackend.hook('onCanvasOutput', UTF8ToString(path), step);
  },
});
