// A GIF decoder for the tests: every frame as the whole picture a viewer shows at that frame
// (each drawn over what the one before left, as its disposal says, its transparent pixels
// showing through), as 0xRRGGBB per pixel. Reads what ffmpeg writes (local palettes,
// transparency, offsets) and what the page writes.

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
  const frames = [];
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
    frames.push({rgb: canvas.slice(), delay: control.delay});
    if (control.disposal === 2) {
      for (let y = 0; y < h; y++) canvas.fill(0, (top + y) * width + left, (top + y) * width + left + w);
    } else if (before) {
      canvas.set(before);
    }
    control = {disposal: 0, transparent: -1, delay: 0};
  }
  return {width, height, frames};
}
