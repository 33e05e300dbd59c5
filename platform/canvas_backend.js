// The page side of the canvas back end (canvas_backend.cpp), linked with --js-library.
// Under MODULARIZE `Module` is one program instance, so each run (and each program on a page)
// keeps its own canvas state and keys in Module.canvasState. The page sets Module.canvas before
// the run, may set Module.canvasRoom() -> {width, height} (CSS pixels the picture may take;
// the window's size otherwise) and Module.onCanvasDraw(), and reads Module.canvasSteps, the
// steps of the run so far, whenever it likes, and once the run is over Module.canvasKeyPressed.
mergeInto(LibraryManager.library, {
  $canvasBackend: {
    width: 640,
    height: 480,
    // Wakes a sleeping program. A program that ends with exit() right after waking throws
    // ExitStatus out of wakeUp; that ending is normal and is reported through onExit.
    wake: function(wakeUp) {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
    draw: function(st) {
      var n = canvasBackend.width * canvasBackend.height;
      var src = HEAPU8.subarray(st.pixels, st.pixels + n);  // a fresh view: memory may grow
      var dst = st.rgba, lut = st.lut;
      for (var i = 0; i < n; i++) dst[i] = lut[src[i]];
      st.context.putImageData(st.image, 0, 0);
      st.drawn = st.frame;
      if (Module.onCanvasDraw) Module.onCanvasDraw();
    },
    // The largest whole factor that fits the room, at least 1; pixelated, never blurred.
    fit: function(st) {
      var room = Module.canvasRoom ? Module.canvasRoom()
                                   : {width: window.innerWidth, height: window.innerHeight};
      var scale = Math.max(1, Math.floor(Math.min(room.width / canvasBackend.width,
                                                  room.height / canvasBackend.height)));
      st.canvas.style.width = canvasBackend.width * scale + 'px';
      st.canvas.style.height = canvasBackend.height * scale + 'px';
      st.canvas.style.imageRendering = 'pixelated';
    },
    // As the window back end takes keys: Backspace (held too) and Enter (once per press) edit
    // a line, printable characters are typed, and any key pressed (not held) is a key press.
    keyDown: function(st, e) {
      var key = e.key, chord = e.ctrlKey || e.metaKey;
      if (key === 'Backspace') {
        st.chars += '\b';
      } else if (key === 'Enter') {
        if (!e.repeat) st.chars += '\n';
      } else if (key.length === 1 && key >= ' ' && key <= '~' &&
                 (!chord || e.getModifierState('AltGraph'))) {
        st.chars += key;
        st.keyWaiting = true;
      }
      if (!e.repeat) st.keyWaiting = true;
      // Browser shortcuts and leaving the canvas with Tab keep working.
      if (!chord && !e.altKey && key !== 'Tab') e.preventDefault();
      if (st.charWaiter && st.chars.length) {
        var w = st.charWaiter;
        st.charWaiter = null;
        canvasBackend.wake(w);
      }
    },
  },

  CanvasOpen__deps: ['$canvasBackend'],
  CanvasOpen: function(pixels, palette, reason, reasonSize) {
    var cb = canvasBackend, canvas = Module.canvas;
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
    var st = {
      canvas: canvas, context: context, pixels: pixels, frame: 0, drawn: -1, raf: 0,
      chars: '', keyWaiting: false, charWaiter: null, resume: null,
      image: context.createImageData(cb.width, cb.height), channel: new MessageChannel(),
      lut: new Uint32Array(256),
    };
    st.rgba = new Uint32Array(st.image.data.buffer);
    // ImageData is RGBA bytes: a little-endian 32-bit word of it is 0xAABBGGRR.
    for (var i = 0; i < 256; i++) {
      var rgb = HEAPU32[(palette >> 2) + (i & 15)];
      st.lut[i] = (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0;
    }
    // A message, unlike setTimeout(0), is not held back by the browser's 4 ms clamp.
    st.channel.port1.onmessage = function() {
      var w = st.resume;
      st.resume = null;
      if (w) cb.wake(w);
    };
    st.onKey = function(e) { cb.keyDown(st, e); };
    st.onResize = function() { cb.fit(st); };
    canvas.addEventListener('keydown', st.onKey);
    window.addEventListener('resize', st.onResize);
    var frame = function() {
      st.raf = requestAnimationFrame(frame);
      if (st.frame !== st.drawn) cb.draw(st);
    };
    st.raf = requestAnimationFrame(frame);
    cb.fit(st);
    cb.draw(st);
    Module.canvasState = st;
    Module.canvasSteps = 0;
    Module.canvasFinal = null;
    return 0;
  },

  CanvasClose__deps: ['$canvasBackend'],
  CanvasClose: function(steps) {
    var st = Module.canvasState;
    if (!st) return;
    Module.canvasSteps = steps;
    Module.canvasKeyPressed = st.keyWaiting;  // whether a key ended the run
    cancelAnimationFrame(st.raf);
    st.canvas.removeEventListener('keydown', st.onKey);
    window.removeEventListener('resize', st.onResize);
    st.channel.port1.close();
    canvasBackend.draw(st);  // the last picture stays on the page
    // The last screen, copied: its memory is the program's, given back once the run has ended.
    Module.canvasFinal = HEAPU8.slice(st.pixels, st.pixels + 640 * 480);
    Module.canvasState = null;
  },

  CanvasYield: function(steps) {
    var st = Module.canvasState;
    Module.canvasSteps = steps;
    st.frame++;
    Asyncify.handleSleep(function(wakeUp) {
      st.resume = wakeUp;
      st.channel.port2.postMessage(0);
    });
  },

  CanvasKeyWaiting: function() {
    return Module.canvasState.keyWaiting ? 1 : 0;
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
      if (st.chars.length) {
        wakeUp();  // at once, without unwinding
        return;
      }
      st.charWaiter = wakeUp;
    });
  },

  CanvasSettleKeys: function() {
    var st = Module.canvasState;
    st.keyWaiting = st.chars.length > 0;
    return st.keyWaiting ? 1 : 0;
  },

  CanvasShow: function() {
    Module.canvasState.frame++;
  },
});
