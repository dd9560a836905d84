// PNG files of straight-alpha RGBA pictures, written and read as they are:
// a canvas would premultiply the alpha and change every half-transparent
// pixel of a glow or a layer. Written with 8 bits per channel, colour type
// 6, no filter, one zlib stream; read in the common 8-bit forms. The zlib
// streams go through CompressionStream and DecompressionStream, in
// browsers, workers and Node alike.

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

let crcTable = null;
function crc32(bytes, crc = 0xffffffff) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/**
 * The picture as PNG file bytes.
 * @param {{data: Uint8Array | Uint8ClampedArray, width: number, height: number}} picture
 *   straight-alpha RGBA, rows packed (an ImageData, or what Skyfork.render returns)
 * @returns {Promise<Uint8Array>}
 */
export async function encodePng(picture) {
  const { data, width, height } = picture;
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1)
    throw new RangeError(`a PNG needs a width and height of at least 1, not ${width} x ${height}`);
  if (!data || data.length !== width * height * 4)
    throw new RangeError(`a ${width} x ${height} picture has ${width * height * 4} bytes of RGBA, not ${data?.length}`);
  const rowBytes = width * 4;
  const raw = new Uint8Array((rowBytes + 1) * height);  // each row after its filter byte 0
  for (let y = 0; y < height; y++) raw.set(data.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter choice, not interlaced
  const parts = [new Uint8Array(SIGNATURE), chunk("IHDR", header), chunk("IDAT", await deflate(raw)),
                 chunk("IEND", new Uint8Array(0))];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Channels per pixel of the 8-bit colour types this reader takes.
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const MAX_SIDE = 16384;

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/**
 * The pixels of a PNG file exactly as it holds them, as straight-alpha RGBA
 * (no colour management, as `skyfork render --input` reads it): 8-bit
 * grey, grey with alpha, RGB, RGBA and palette images, not interlaced.
 * Resolves to null for any other PNG (16 bits, fewer than 8, interlaced),
 * which a browser's own decoder can still read; rejects a file that is no
 * PNG or is damaged.
 * @param {Uint8Array | ArrayBuffer} file
 * @returns {Promise<{data: Uint8ClampedArray, width: number, height: number} | null>}
 */
export async function decodePng(file) {
  const bytes = file instanceof Uint8Array ? file : new Uint8Array(file);
  if (bytes.length < 8 || SIGNATURE.some((b, i) => bytes[i] !== b)) throw new RangeError("not a PNG file");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let header = null, palette = null, alphas = null;
  const idat = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (at + 12 + length > bytes.length) throw new RangeError(`the PNG's ${type} chunk runs past its end`);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (((crc32(bytes.subarray(at + 4, at + 8 + length)) ^ 0xffffffff) >>> 0) !== view.getUint32(at + 8 + length))
      throw new RangeError(`the PNG's ${type} chunk is damaged (its checksum does not match)`);
    if (type === "IHDR") {
      header = { width: view.getUint32(at + 8), height: view.getUint32(at + 12), depth: data[8], color: data[9],
                 interlace: data[12] };
    } else if (type === "PLTE") {
      palette = data;
    } else if (type === "tRNS") {
      alphas = data;
    } else if (type === "IDAT") {
      idat.push(data);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header || !idat.length) throw new RangeError("the PNG has no header or no pixels");
  const { width, height, depth, color, interlace } = header;
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
    throw new RangeError(`a PNG of ${width} x ${height}: sides run from 1 to ${MAX_SIDE}`);
  const channels = CHANNELS[color];
  if (depth !== 8 || !channels || interlace !== 0 || (color === 3 && !palette)) return null;
  const compressed = new Uint8Array(idat.reduce((n, d) => n + d.length, 0));
  let offset = 0;
  for (const d of idat) {
    compressed.set(d, offset);
    offset += d.length;
  }
  const raw = await inflate(compressed);
  const stride = width * channels;
  if (raw.length < (stride + 1) * height) throw new RangeError("the PNG's pixels are cut short");
  const rows = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let v = line[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) >> 1; break;
        case 4: v += paeth(a, b, c); break;
        default: throw new RangeError(`the PNG's row ${y} has filter ${filter}`);
      }
      out[i] = v & 255;
    }
  }
  const data = new Uint8ClampedArray(width * height * 4);
  for (let p = 0, q = 0; p < width * height; p++, q += channels) {
    let r, g, b, alpha = 255;
    switch (color) {
      case 0: r = g = b = rows[q]; if (alphas && alphas.length >= 2 && rows[q] === alphas[1]) alpha = 0; break;
      case 4: r = g = b = rows[q]; alpha = rows[q + 1]; break;
      case 2:
        r = rows[q]; g = rows[q + 1]; b = rows[q + 2];
        if (alphas && alphas.length >= 6 && r === alphas[1] && g === alphas[3] && b === alphas[5]) alpha = 0;
        break;
      case 6: r = rows[q]; g = rows[q + 1]; b = rows[q + 2]; alpha = rows[q + 3]; break;
      case 3: {
        const i = rows[q];
        if (i * 3 + 2 >= palette.length) throw new RangeError(`the PNG names palette entry ${i} of ${palette.length / 3}`);
        r = palette[i * 3]; g = palette[i * 3 + 1]; b = palette[i * 3 + 2];
        alpha = alphas && i < alphas.length ? alphas[i] : 255;
        break;
      }
    }
    data[p * 4] = r;
    data[p * 4 + 1] = g;
    data[p * 4 + 2] = b;
    data[p * 4 + 3] = alpha;
  }
  return { data, width, height };
}
