// Reads the programs' 8-bit indexed PNG pictures (libpng's, compressed and filtered, and the
// browser build's, stored) back into palette indices, with node's own zlib.
import zlib from 'node:zlib';

// {width, height, indices: Uint8Array, palette: [0xRRGGBB...]}; throws on anything else.
export function decodeIndexedPng(bytes) {
  const buf = Buffer.from(bytes);
  if (!buf.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A])))
    throw new Error('not a PNG');
  let at = 8, width = 0, height = 0;
  const palette = [];
  const idat = [];
  while (at < buf.length) {
    const size = buf.readUInt32BE(at), type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + size);
    if (zlib.crc32 && zlib.crc32(buf.subarray(at + 4, at + 8 + size)) !== buf.readUInt32BE(at + 8 + size))
      throw new Error(`bad CRC in ${type}`);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error('not 8-bit indexed, non-interlaced');
    } else if (type === 'PLTE') {
      for (let i = 0; i + 2 < data.length; i += 3) palette.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + size;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));  // checks the Adler-32 too
  const indices = new Uint8Array(width * height);
  const stride = width + 1;
  let prior = new Uint8Array(width);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * stride], row = raw.subarray(y * stride + 1, (y + 1) * stride);
    const out = indices.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? out[x - 1] : 0, b = prior[x], c = x > 0 ? prior[x - 1] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`bad filter ${filter} in row ${y}`);
      }
      out[x] = (row[x] + p) & 0xFF;
    }
    prior = out;
  }
  return {width, height, indices, palette};
}
