// The effect at the ends of its ranges, in the WebAssembly module and in
// `skyfork render`, byte for byte, as tests/plugin/extremes_test.cpp puts it
// there: every parameter at each end of what its declaration accepts
// (downsample 1 and 3), then all of them at once (downsample 1 and 8), over
// opaque stripes with holes; and the combinations that make the most work,
// from the same file as the native test (tests/plugin/extremes.json). The
// ends are taken from the declarations the module reports, so a parameter
// added to the effect is covered here as it is there. Points go to the
// farthest the value model takes, 32767 pixels off the frame.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  difference, encodePng, readPng, scratch, Skyfork, skyforkRender, sourceDir, writeJson,
} from "./support.js";

const width = 64, height = 48;
const farthestPoint = 32767;

// The native test's layer: alpha 0 in every third stripe, colours in the holes too.
function stripes() {
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const alpha = (Math.floor(x / 5) + Math.floor(y / 7)) % 3 === 0 ? 0 : 255;
      data.set([(x * 4) & 255, 90, (y * 5) & 255, alpha], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

// A parameter's value at one end, as a preset writes it; undefined for
// those that hold none.
function end(p, max) {
  switch (p.kind) {
    case "fixed":
    case "integer":
      return max ? p.validMax : p.validMin;
    case "popup":
      return max ? p.items.length : 1;
    case "checkbox":
      return max;
    case "color":
      return max ? "#FFFFFFFF" : "#00000000";
    case "point":
      return max ? [farthestPoint, farthestPoint] : [-farthestPoint, -farthestPoint];
  }
  return undefined;
}

describe("extremes: the module against skyfork render", () => {
  const work = scratch();
  const layer = stripes();
  const layerPath = join(work.dir, "stripes.png");
  let fx, params;
  before(async () => {
    fx = await Skyfork.load();
    params = fx.params(width, height).filter((p) => end(p, true) !== undefined);
    writeFileSync(layerPath, await encodePng(layer));
  });
  after(() => { fx?.dispose(); work.remove(); });

  // The module renders each case at once; skyfork renders them a few at a
  // time beside it, each compared as it finishes.
  let serial = 0;
  const running = new Set();
  const failures = [];
  async function same(preset, downsample, what) {
    fx.reset().applyPreset(preset, what);
    const picture = fx.render(layer, 0, { downsample });
    const presetPath = join(work.dir, `${++serial}.json`);
    const out = join(work.dir, `${serial}.png`);
    writeJson(presetPath, preset);
    while (running.size >= 4) await Promise.race(running);
    const check = skyforkRender(["--input", layerPath, "--preset", presetPath, "--downsample", String(downsample),
                                 "--frames", "0", "--out", out])
      .then(() => {
        const d = difference(picture, readPng(out));
        if (d) failures.push(`${what} at downsample ${downsample}: ${d}`);
      })
      .catch((e) => failures.push(`${what} at downsample ${downsample}: ${e.message}`))
      .finally(() => running.delete(check));
    running.add(check);
  }
  async function allSame() {
    await Promise.all(running);
    assert.deepEqual(failures.splice(0), []);
  }

  test("every parameter at each end of its range", async () => {
    assert.ok(params.length > 20, "the declarations hold the effect's parameters");
    for (const downsample of [1, 3]) {
      for (const p of params) {
        for (const max of [false, true]) {
          // As the native test: over the plate, unless the checkbox is the one at its end.
          const preset = { "Composite on Original": true, [p.name]: end(p, max) };
          await same(preset, downsample, `${p.name} at its ${max ? "maximum" : "minimum"}`);
        }
      }
    }
    await allSame();
  });

  test("the combinations that make the most work", async () => {
    const { mostWork, rows } = JSON.parse(readFileSync(join(sourceDir, "tests/plugin/extremes.json"), "utf8"));
    assert.ok(rows.length > 0, "extremes.json holds combinations");
    for (const row of rows) {
      // Over the declared default of "Composite on Original", as the native
      // test has it; skyfork render would turn it on over an input.
      const preset = { "Composite on Original": false, ...mostWork, ...row.preset };
      for (const downsample of [1, 2]) await same(preset, downsample, row.what);
    }
    await allSame();
  });

  test("every parameter at once at each end", async () => {
    for (const max of [false, true]) {
      for (const downsample of [1, 8]) {
        const preset = Object.fromEntries(params.map((p) => [p.name, end(p, max)]));
        await same(preset, downsample, `all at ${max ? "maximum" : "minimum"}`);
      }
    }
    await allSame();
  });
});
