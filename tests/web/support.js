// What the web tests share: the built package, the skyfork command to
// compare with, layers made the way the other tests make them, and PNGs
// read back. SKYFORK_WEB_PACKAGE names the package folder, SKYFORK_CLI the
// command; NODE_PATH holds pngjs (scripts/test-web.sh sets all three).
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";

const require = createRequire(import.meta.url);
const { PNG } = require("pngjs");
const run = promisify(execFile);

export const packageDir = process.env.SKYFORK_WEB_PACKAGE;
export const cli = process.env.SKYFORK_CLI;
if (!packageDir || !cli) throw new Error("set SKYFORK_WEB_PACKAGE and SKYFORK_CLI (scripts/test-web.sh does)");

export const sourceDir = new URL("../..", import.meta.url).pathname;
export const { Skyfork, SkyforkError, decodePng, encodePng } = await import(pathToFileURL(join(packageDir, "skyfork.js")));

export async function hasProgram(name) {
  try {
    await run("sh", ["-c", `command -v ${name}`]);
    return true;
  } catch {
    return false;
  }
}

// A short temporary folder, removed by the returned function.
export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), "sfw."));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export function readPng(path) {
  const png = PNG.sync.read(readFileSync(path));
  return { data: new Uint8Array(png.data), width: png.width, height: png.height };
}

export async function skyforkRender(args) {
  try {
    await run(cli, ["render", "--quiet", "-y", ...args], { maxBuffer: 1 << 24 });
  } catch (e) {
    throw new Error(`skyfork render ${args.join(" ")} failed: ${e.stderr || e.message}`);
  }
}

// The golden frames' obstacle: an opaque disc in the middle, RGBA 90,60,40.
export function discLayer(width, height) {
  const data = new Uint8Array(width * height * 4);
  const cx = width * 0.5, cy = height * 0.5, r = height * 0.22;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= r * r) data.set([90, 60, 40, 255], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

// ffmpeg's test pattern, as footage: the PNG ffmpeg writes, decoded.
export async function platePng(dir, width, height) {
  const path = join(dir, `plate-${width}x${height}.png`);
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${width}x${height}`,
                       "-frames:v", "1", "-pix_fmt", "rgba", path]);
  return path;
}

// Where two pictures differ, for a failure message; "" when they are equal.
export function difference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height)
    return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  let count = 0, first = -1;
  for (let i = 0; i < expected.data.length; i++) {
    if (actual.data[i] !== expected.data[i]) {
      if (first < 0) first = i;
      count++;
    }
  }
  if (!count) return "";
  const p = Math.floor(first / 4);
  const at = (d) => Array.from(d.subarray(p * 4, p * 4 + 4)).join(",");
  return `${count} bytes differ; first at pixel (${p % expected.width}, ${Math.floor(p / expected.width)}): ` +
         `${at(actual.data)} instead of ${at(expected.data)}`;
}

export function writeJson(path, value) {
  writeFileSync(path, JSON.stringify(value));
}
