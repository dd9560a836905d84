// The package's API under Node: refusals that say what was wrong and leave
// the values as they were, presets that skyfork render reads back to the
// same frame, second-point labels, independent effects, disposal, and PNGs
// that keep straight alpha.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { createRequire } from "node:module";

import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";

import {
  decodePng, difference, encodePng, hasProgram, readPng, scratch, Skyfork, SkyforkError, skyforkRender,
} from "./support.js";

const work = scratch();
after(() => work.remove());

describe("refusals", async () => {
  const fx = await Skyfork.load();
  after(() => fx.dispose());
  const layer = { width: 64, height: 36 };
  const cases = [
    ["an unknown name", () => fx.set("Lightning Typ", "Strike"), /Lightning Type/],
    ["a slider out of range", () => fx.set("Forking", 99), /0 to 1/],
    ["an unknown item", () => fx.set("Lightning Type", "Zigzag"), /Two-Way Strike/],
    ["a point without y", () => fx.set("Origin", "12"), /x,y/],
    ["a colour that is no colour", () => fx.set("Glow Color", "blue"), /#RRGGBB/],
    ["a preset that is not JSON", () => fx.applyPreset("{not json"), /preset/],
    ["a preset value out of range", () => fx.applyPreset('{"Glow Radius": 4000}'), /Glow Radius/],
    ["a key on a popup", () => fx.key("Lightning Type", 3, "Strike"), /Lightning Type/],
    ["a crawl beyond the state's range", () => fx.crawl(1e9, { fps: 25, first: 0, last: 100 }), /Conductivity State/],
    ["a layer without pixels", () => fx.render({ width: 0, height: 10 }), /at least 1/],
    ["a layer beyond 8K", () => fx.render({ width: 8000, height: 8000 }), /7680 x 4320/],
    ["a layer whose bytes do not fit", () => fx.render({ data: new Uint8Array(10), width: 4, height: 4 }), /64 bytes/],
    ["downsample 9", () => fx.render(layer, 0, { downsample: 9 }), /1 to 8/],
    ["a negative frame", () => fx.render(layer, -1), /frames run from 0/],
    ["a fractional frame", () => fx.render(layer, 1.5), /whole numbers/],
    ["page values that are not texts", () => fx.usePage({ values: { 1: 2 }, frame: 0, width: 64, height: 36 }),
     /indices to texts/],
    ["an into of another size", () => fx.render(layer, 0, { into: { data: new Uint8ClampedArray(4), width: 1, height: 1 } }),
     /64 x 36/],
  ];
  for (const [what, call, message] of cases) {
    test(what, () => {
      fx.set("Lightning Type", "Bouncey").set("Origin", "10,20").key("Origin", 5, "30,40");
      const before = fx.values();
      const frame = fx.render(layer, 5);
      assert.throws(call, (e) => e instanceof SkyforkError && message.test(e.message), `${what} must be refused`);
      assert.deepEqual(fx.values(), before, "a refusal leaves the values as they were");
      assert.equal(difference(fx.render(layer, 5), frame), "", "and the keys");
      fx.reset();
    });
  }
  test("a page look with a refused value is reported and not used", () => {
    fx.reset();
    const frame = fx.render(layer, 0);
    const answer = fx.usePage({ values: { 17: "2", 1: "Strike" }, frame: 0, width: 64, height: 36 });
    assert.equal(answer.refusals.length, 1);
    assert.equal(answer.refusals[0].index, 17);
    assert.match(answer.refusals[0].message, /Forking/);
    assert.equal(difference(fx.render(layer, 0), frame), "");
  });
});

test("a preset written by the module renders in skyfork render as in the module", async () => {
  const fx = await Skyfork.load();
  const size = { width: 320, height: 180 };
  fx.set("Lightning Type", "Two-Way Strike").set("Origin", [40, 30]).set("Contextual Control", "80%,90%")
    .set("Glow Color", "#20C0FF").set("Forking", 0.55).set("Decay Main Core", true).set("Conductivity State", 3.3);
  for (const units of ["pixels", "percent"]) {
    const text = fx.preset({ ...size, units });
    assert.equal(JSON.parse(text)["Point Units"], units);
    const path = join(work.dir, `written-${units}.json`);
    writeFileSync(path, text);
    const out = join(work.dir, `written-${units}.png`);
    await skyforkRender(["--size", "320x180", "--preset", path, "--out", out]);
    assert.equal(difference(fx.render(size, 0), readPng(out)), "", `points in ${units}`);
    const again = await Skyfork.load();
    again.applyPreset(text);
    assert.equal(difference(again.render(size, 0), fx.render(size, 0)), "", `read back in ${units}`);
    again.dispose();
  }
  fx.dispose();
});

test("the second point is named and enabled by lightning type", async () => {
  const fx = await Skyfork.load();
  const second = () => fx.states().find((s) => s.index === 3);
  for (const [type, label, enabled] of [["Strike", "Direction", true], ["Omni", "Outer Radius", true],
                                         ["Vertical", "Not in Use", false]]) {
    fx.set("Lightning Type", type);
    assert.deepEqual({ label: second().label, enabled: second().enabled }, { label, enabled }, type);
  }
  fx.set("Lightning Type", "Omni").set("Outer Radius", "20,30");
  assert.equal(fx.get("Contextual Control"), "20,30", "set by its label");
  const panel = fx.params(200, 100);
  const origin = panel.find((p) => p.name === "Origin");
  assert.equal(origin.default, "90,5", "defaults in pixels of the frame asked for");
  fx.dispose();
});

test("effects are independent, render into a picture, and refuse use after dispose", async () => {
  const a = await Skyfork.load();
  const b = await Skyfork.load();
  const layer = { width: 96, height: 54 };
  const plain = b.render(layer);
  a.set("Lightning Type", "Breaking").set("Glow Radius", 10);
  assert.notEqual(difference(a.render(layer), plain), "");
  assert.equal(difference(b.render(layer), plain), "", "b keeps its own values");
  const picture = a.render(layer);
  assert.ok(picture.data instanceof Uint8ClampedArray);
  const into = { data: new Uint8ClampedArray(48 * 27 * 4), width: 48, height: 27 };
  assert.equal(a.render(layer, 0, { downsample: 2, into }), into);
  assert.equal(difference(into, a.render(layer, 0, { downsample: 2 })), "");
  a.dispose();
  assert.throws(() => a.render(layer), /disposed/);
  assert.throws(() => a.set("Forking", 0.5), /disposed/);
  a.dispose();
  b.dispose();
});

test("PNGs keep every pixel, half-transparent ones included", async () => {
  const require = createRequire(import.meta.url);
  const { PNG } = require("pngjs");
  const width = 37, height = 11;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < data.length; i++) data[i] = (i * 73 + (i >> 5)) & 255;
  const bytes = await encodePng({ data, width, height });
  const back = PNG.sync.read(Buffer.from(bytes));
  assert.equal(difference({ data: new Uint8Array(back.data), width: back.width, height: back.height },
                          { data, width, height }), "");
  await assert.rejects(encodePng({ data, width, height: height + 1 }), /bytes of RGBA/);
});

test("PNGs are read as the file holds them, in every 8-bit form", {
  skip: !(await hasProgram("ffmpeg")) && "ffmpeg is not installed",
}, async () => {
  const run = promisify(execFile);
  const source = "testsrc2=size=37x23,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*7'";
  // Each form, and the row filters chosen per row ("mixed": sub, up, average, Paeth).
  for (const [format, pred] of [["rgba", "none"], ["rgba", "mixed"], ["rgb24", "mixed"], ["gray", "none"],
                                ["ya8", "mixed"], ["pal8", "none"]]) {
    const path = join(work.dir, `read-${format}-${pred}.png`);
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", format,
                         "-pred", pred, path]);
    const image = await decodePng(readFileSync(path));
    assert.equal(difference(image, readPng(path)), "", `${format}, filters ${pred}`);
  }
  const deep = join(work.dir, "read-rgba64.png");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", "rgba64be", deep]);
  assert.equal(await decodePng(readFileSync(deep)), null, "16 bits are left to the browser");
  const damaged = readFileSync(join(work.dir, "read-rgba-mixed.png"));
  damaged[damaged.length - 20] ^= 0x40;
  await assert.rejects(decodePng(damaged), /damaged/);
  await assert.rejects(decodePng(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9])), /not a PNG/);
});
