// What the browser tests share: the preview server started as a user starts
// it, Debian's chromium through playwright-core, the renderer run as a user
// runs it, and PNG decoding to compare the renderer's files with the pixels
// the server sent the page.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const SKYFORK = process.env.SKYFORK_CLI || path.resolve(__dirname, "../../../build/dev/bin/skyfork");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// Why the browser tests cannot run here, or "" when they can.
function missing() {
  if (!fs.existsSync(SKYFORK)) return `no skyfork binary at ${SKYFORK} (set SKYFORK_CLI)`;
  if (!fs.existsSync(CHROMIUM)) return `no chromium at ${CHROMIUM} (apt-get install chromium, or set CHROMIUM)`;
  try {
    require.resolve("playwright-core");
  } catch {
    return "playwright-core is not installed (npm install playwright-core; scripts/test-preview.sh does)";
  }
  return "";
}

// Folders of one run, removed when it ends (SKYFORK_KEEP_TEST_FILES=1 keeps them).
const made = [];
process.on("exit", () => {
  if (process.env.SKYFORK_KEEP_TEST_FILES === "1") return;
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});

function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `skyfork-preview-${name}-`));
  made.push(dir);
  return dir;
}

// `skyfork preview ARGS --port 0`; resolves once it prints its address.
// env: variables to change in the server's environment.
function startPreview(args, { env } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(SKYFORK, ["preview", "--port", "0", ...args],
                       { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
    let out = "", err = "";
    const timer = setTimeout(() => reject(new Error(`skyfork preview did not start: ${err}`)), 15000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/open (http:\/\/127\.0\.0\.1:(\d+)\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], port: Number(m[2]), proc, stderr: () => err, stop: () => stopPreview(proc) });
      }
    });
    proc.stderr.on("data", (d) => (err += d));
    proc.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`skyfork preview exited with ${code}: ${err}`));
    });
  });
}

// Ctrl-C ends the server cleanly, with exit code 0; one that is still
// running 10 seconds later is killed and reported as "hung".
function stopPreview(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null) return resolve(proc.exitCode);
    proc.removeAllListeners("exit");
    const timer = setTimeout(() => {
      proc.kill("SIGKILL");
      resolve("hung");
    }, 10000);
    proc.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
    proc.kill("SIGINT");
  });
}

async function launchBrowser() {
  const { chromium } = require("playwright-core");
  return chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
}

// A new page, once it shows its first full picture (returned unless
// keepFirst is false: large pictures do not fit the browser's inspector).
async function openPage(browser, url, { keepFirst = true } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const first = keepFirst ? await nextFullPicture(page, () => page.goto(url)) : await page.goto(url);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 15000 });
  await page.waitForFunction(() => window.skyforkPreview.pictures > 0, null, { timeout: 30000 });
  return { page, errors, first };
}

// The next full-resolution picture the server sends the page, as raw RGBA;
// wanted(request body) picks it when earlier ones may still be arriving.
async function nextFullPicture(page, action, wanted = () => true) {
  const response = page.waitForResponse((r) => {
    if (!r.url().endsWith("/api/frame") || r.status() !== 200) return false;
    const body = JSON.parse(r.request().postData());
    return body.downsample === 1 && wanted(body);
  });
  await action();
  const r = await response;
  const body = JSON.parse(r.request().postData());
  return {
    width: Number(r.headers()["x-frame-width"]),
    height: Number(r.headers()["x-frame-height"]),
    rgba: await r.body(),
    request: body,
  };
}

function render(args, options = {}) {
  return execFileSync(SKYFORK, ["render", "--quiet", ...args], { encoding: "utf8", ...options });
}

// 8-bit RGBA, non-interlaced: what the renderer writes.
function decodePng(file) {
  const data = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString("ascii", offset + 4, offset + 8);
    const chunk = data.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      if (chunk[8] !== 8 || chunk[9] !== 6 || chunk[12] !== 0) throw new Error(`${file}: not 8-bit RGBA`);
    } else if (type === "IDAT") idat.push(chunk);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`${file}: bad filter ${filter}`);
      }
      out[y * stride + x] = (line[x] + p) & 255;
    }
  }
  return { width, height, rgba: out };
}

// "" when the two images are equal, else what differs.
function compareImages(got, want) {
  if (got.width !== want.width || got.height !== want.height)
    return `size ${got.width}x${got.height}, expected ${want.width}x${want.height}`;
  let differing = 0, first = -1;
  for (let i = 0; i < want.rgba.length; i++) {
    if (got.rgba[i] !== want.rgba[i]) {
      if (first < 0) first = i;
      differing++;
    }
  }
  if (!differing) return "";
  const px = Math.floor(first / 4);
  return `${differing} bytes differ, first at pixel (${px % want.width}, ${Math.floor(px / want.width)})`;
}

module.exports = {
  SKYFORK, missing, tempDir, startPreview, launchBrowser, openPage, nextFullPicture, render, decodePng,
  compareImages,
};
