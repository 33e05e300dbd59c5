// An animated GIF of the screen, written frame by frame as a recording goes: the screen's sixteen
// colours as the one palette (every frame exact, no dithering), each frame only the rectangle
// that changed since the one before (the rest stays as it was shown), looping, at the native
// recording's 30 frames a second.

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
