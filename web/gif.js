// An animated GIF of the screen, written frame by frame as a recording goes: the screen's sixteen
// colours as the one palette (every frame exact, no dithering), each frame only the rectangle
// that changed since the one before (the rest stays as it was shown), looping, at the native
// recording's 30 frames a second. And read again, frame by frame, as a viewer shows it (the
// WebM is made from it; the tests read ffmpeg's with it too).

// The frame's delays in hundredths of a second, so that frame i starts at i / 30 s.
const kFramesPerSecond = 30;
const startOf = (i) => Math.round(i * 100 / kFramesPerSecond);

// Bytes as they are written, grown as needed.
class Bytes {
  constructor() {
    this.data = new Uint8Array(1 << 16);
    this.length = 0;
  }
  room(n) {
    if (this.length + n <= this.data.length) return;
    let size = this.data.length * 2;
    while (size < this.length + n) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.data.subarray(0, this.length));
    this.data = grown;
  }
  byte(b) {
    this.room(1);
    this.data[this.length++] = b;
  }
  word(w) {
    this.byte(w & 0xFF);
    this.byte((w >> 8) & 0xFF);
  }
  text(s) {
    for (let i = 0; i < s.length; i++) this.byte(s.charCodeAt(i));
  }
  bytes() {
    return this.data.slice(0, this.length);
  }
}

// The LZW code of `indices` (each below 16) as GIF's data sub-blocks, minimum code size 4.
export function lzwBlocks(out, indices) {
  const minCodeSize = 4, clear = 1 << minCodeSize, end = clear + 1;
  const table = new Int16Array(4096 << minCodeSize).fill(-1);  // (prefix code << 4 | index) -> code
  let codeSize = minCodeSize + 1, next = end + 1;
  let bits = 0, bitCount = 0;
  const block = new Uint8Array(255);
  let blockLength = 0;
  const flushBlock = () => {
    if (blockLength === 0) return;
    out.byte(blockLength);
    out.room(blockLength);
    out.data.set(block.subarray(0, blockLength), out.length);
    out.length += blockLength;
    blockLength = 0;
  };
  const emit = (code) => {
    bits |= code << bitCount;
    bitCount += codeSize;
    while (bitCount >= 8) {
      block[blockLength++] = bits & 0xFF;
      if (blockLength === 255) flushBlock();
      bits >>>= 8;
      bitCount -= 8;
    }
  };
  out.byte(minCodeSize);
  emit(clear);
  let prefix = indices[0] & 15;
  for (let i = 1; i < indices.length; i++) {
    const k = indices[i] & 15, key = (prefix << minCodeSize) | k;
    const code = table[key];
    if (code >= 0) {
      prefix = code;
      continue;
    }
    emit(prefix);
    if (next === 4096) {
      emit(clear);
      table.fill(-1);
      next = end + 1;
      codeSize = minCodeSize + 1;
    } else {
      if (next >= (1 << codeSize)) codeSize++;
      table[key] = next++;
    }
    prefix = k;
  }
  emit(prefix);
  emit(end);
  if (bitCount > 0) {
    block[blockLength++] = bits & 0xFF;
    if (blockLength === 255) flushBlock();
  }
  flushBlock();
  out.byte(0);
}

export class GifWriter {
  // `palette`: the sixteen colours as 0xRRGGBB.
  constructor(width, height, palette) {
    this.width = width;
    this.height = height;
    this.last = null;
    this.frames = 0;
    const out = this.out = new Bytes();
    out.text('GIF89a');
    out.word(width);
    out.word(height);
    out.byte(0xB3);  // a global table of 16 colours, 8 bits a channel
    out.byte(0);
    out.byte(0);
    for (let i = 0; i < 16; i++) {
      const rgb = palette[i];
      out.byte((rgb >> 16) & 0xFF);
      out.byte((rgb >> 8) & 0xFF);
      out.byte(rgb & 0xFF);
    }
    // Looping for ever.
    out.byte(0x21);
    out.byte(0xFF);
    out.byte(11);
    out.text('NETSCAPE2.0');
    out.byte(3);
    out.byte(1);
    out.word(0);
    out.byte(0);
  }

  // One frame: the screen's colour indices, width x height of them.
  frame(pixels) {
    const {width, height, out} = this;
    // The rectangle that changed (a frame like the last one is its top-left pixel again).
    let left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (this.last) {
      left = width;
      top = height;
      right = -1;
      bottom = -1;
      for (let y = 0; y < height; y++) {
        const row = y * width;
        for (let x = 0; x < width; x++) {
          if (pixels[row + x] === this.last[row + x]) continue;
          if (x < left) left = x;
          if (x > right) right = x;
          if (y < top) top = y;
          bottom = y;
        }
      }
      if (right < 0) left = top = right = bottom = 0;
    }
    const w = right - left + 1, h = bottom - top + 1;
    const part = new Uint8Array(w * h);
    for (let y = 0; y < h; y++) part.set(pixels.subarray((top + y) * width + left, (top + y) * width + left + w), y * w);
    out.byte(0x21);
    out.byte(0xF9);
    out.byte(4);
    out.byte(0x04);  // kept as shown: the next frame draws over it
    out.word(startOf(this.frames + 1) - startOf(this.frames));
    out.byte(0);
    out.byte(0);
    out.byte(0x2C);
    out.word(left);
    out.word(top);
    out.word(w);
    out.word(h);
    out.byte(0);
    lzwBlocks(out, part);
    this.last = pixels.slice();
    this.frames++;
  }

  // The file.
  finish() {
    this.out.byte(0x3B);
    return this.out.bytes();
  }
}

// ---- Reading: every frame as the whole picture a viewer shows at that frame (each drawn over
// what the one before left, as its disposal says, its transparent pixels showing through), as
// 0xRRGGBB per pixel. Reads what ffmpeg writes (local palettes, transparency, offsets) and what
// GifWriter writes; not interlaced frames.

function lzwDecode(data, minCodeSize, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minCodeSize, end = clear + 1;
  const prefix = new Int16Array(4096), suffix = new Uint8Array(4096), stack = new Uint8Array(4097);
  let codeSize = minCodeSize + 1, next = end + 1, prev = -1, n = 0;
  let bits = 0, bitCount = 0, pos = 0;
  // Writes the string of `code` out; its first index.
  const put = (code) => {
    let c = code, top = 0;
    while (c >= clear) {
      stack[top++] = suffix[c];
      c = prefix[c];
    }
    stack[top++] = c;
    while (top > 0 && n < count) out[n++] = stack[--top];
    return c;
  };
  for (;;) {
    while (bitCount < codeSize) {
      if (pos >= data.length) return out;
      bits |= data[pos++] << bitCount;
      bitCount += 8;
    }
    const code = bits & ((1 << codeSize) - 1);
    bits >>>= codeSize;
    bitCount -= codeSize;
    if (code === clear) {
      codeSize = minCodeSize + 1;
      next = end + 1;
      prev = -1;
      continue;
    }
    if (code === end) return out;
    if (prev < 0) {
      put(code);
      prev = code;
      continue;
    }
    let head;
    if (code < next) {
      head = put(code);
    } else {
      head = put(prev);
      if (n < count) out[n++] = head;
    }
    if (next < 4096) {
      prefix[next] = prev;
      suffix[next] = head;
      next++;
      if (next === (1 << codeSize) && codeSize < 12) codeSize++;
    }
    prev = code;
  }
}

// {width, height, frames: [{rgb: Uint32Array, delay}]}.
export function decodeGif(bytes) {
  const frames = [];
  let width = 0, height = 0;
  for (const f of gifFrames(bytes)) {
    ({width, height} = f);
    frames.push({rgb: f.rgb.slice(), delay: f.delay});
  }
  return {width, height, frames};
}

// The frames of `bytes` one by one, {width, height, rgb (the picture as it is then: the same
// array every time, copy what is kept), delay}.
export function* gifFrames(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const sig = String.fromCharCode(...b.subarray(0, 6));
  if (sig !== 'GIF89a' && sig !== 'GIF87a') throw new Error('not a GIF');
  const word = (p) => b[p] | (b[p + 1] << 8);
  const width = word(6), height = word(8), packed = b[10];
  let pos = 13;
  const table = (at, size) => {
    const t = new Uint32Array(size);
    for (let i = 0; i < size; i++) t[i] = (b[at + 3 * i] << 16) | (b[at + 3 * i + 1] << 8) | b[at + 3 * i + 2];
    return t;
  };
  let global = null;
  if (packed & 0x80) {
    const size = 2 << (packed & 7);
    global = table(pos, size);
    pos += 3 * size;
  }
  const canvas = new Uint32Array(width * height);
  let control = {disposal: 0, transparent: -1, delay: 0};
  const subBlocks = () => {
    const parts = [];
    for (;;) {
      const n = b[pos++];
      if (n === 0) break;
      parts.push(b.subarray(pos, pos + n));
      pos += n;
    }
    const all = new Uint8Array(parts.reduce((s, p) => s + p.length, 0));
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  };
  while (pos < b.length) {
    const kind = b[pos++];
    if (kind === 0x3B) break;
    if (kind === 0x21) {
      const label = b[pos++];
      if (label === 0xF9) {
        const p = b[pos + 1];
        control = {disposal: (p >> 2) & 7, transparent: p & 1 ? b[pos + 4] : -1, delay: word(pos + 2)};
      }
      subBlocks();
      continue;
    }
    if (kind !== 0x2C) throw new Error(`unknown GIF block 0x${kind.toString(16)} at ${pos - 1}`);
    const left = word(pos), top = word(pos + 2), w = word(pos + 4), h = word(pos + 6), p = b[pos + 8];
    pos += 9;
    let colours = global;
    if (p & 0x80) {
      const size = 2 << (p & 7);
      colours = table(pos, size);
      pos += 3 * size;
    }
    if (p & 0x40) throw new Error('interlaced GIF frames are not read here');
    const minCodeSize = b[pos++];
    const indices = lzwDecode(subBlocks(), minCodeSize, w * h);
    const before = control.disposal === 3 ? canvas.slice() : null;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = indices[y * w + x];
        if (i === control.transparent) continue;
        const cx = left + x, cy = top + y;
        if (cx < width && cy < height) canvas[cy * width + cx] = colours[i];
      }
    }
    yield {width, height, rgb: canvas, delay: control.delay};
    if (control.disposal === 2) {
      for (let y = 0; y < h; y++) canvas.fill(0, (top + y) * width + left, (top + y) * width + left + w);
    } else if (before) {
      canvas.set(before);
    }
    control = {disposal: 0, transparent: -1, delay: 0};
  }
}
