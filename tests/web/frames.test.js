// The WebAssembly module's frames, rendered under Node, byte for byte those
// of the reference frames (every case of tests/golden/cases.json, the list
// the native golden test renders) and of `skyfork render` with the same
// preset, layer, keys and crawl, for every lightning type and option
// (tests/web/frames.json).
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  difference, discLayer, encodePng, hasProgram, platePng, readPng, scratch, Skyfork, skyforkRender, sourceDir,
  writeJson,
} from "./support.js";

const golden = JSON.parse(readFileSync(join(sourceDir, "tests/golden/cases.json"), "utf8")).cases;
const looks = JSON.parse(readFileSync(join(sourceDir, "tests/web/frames.json"), "utf8")).looks;
const work = scratch();
const ffmpeg = await hasProgram("ffmpeg");
let fx;
before(async () => { fx = await Skyfork.load(); });
after(() => { fx?.dispose(); work.remove(); });

// The case's layer for the module, and the same for the command line.
async function layerOf(c, name) {
  const [width, height] = c.size;
  switch (c.layer ?? "transparent") {
    case "transparent":
      return { layer: { width, height }, args: ["--size", `${width}x${height}`] };
    case "disc": {
      const layer = discLayer(width, height);
      const path = join(work.dir, `${name}-layer.png`);
      writeFileSync(path, await encodePng(layer));
      return { layer, args: ["--input", path] };
    }
    case "plate": {
      const path = await platePng(work.dir, width, height);
      return { layer: readPng(path), args: ["--input", path] };
    }
  }
  throw new Error(`unknown layer ${c.layer}`);
}

async function renderBoth(c) {
  const name = c.name.replace(/[^a-z0-9]+/gi, "_");
  const { layer, args } = await layerOf(c, name);
  const frame = c.frame ?? 0;
  const downsample = c.downsample ?? 1;
  fx.reset().applyPreset(c.preset, `${name}.json`);
  for (const key of c.keys ?? []) {
    const [, param, at, value] = key.match(/^(.*)@(\d+)=(.*)$/);
    fx.key(param, Number(at), value);
  }
  const cli = [...args];
  const presetPath = join(work.dir, `${name}.json`);
  writeJson(presetPath, c.preset);
  cli.push("--preset", presetPath, "--downsample", String(downsample));
  for (const key of c.keys ?? []) cli.push("--key", key);
  let out = join(work.dir, `${name}.png`);
  if (c.crawl) {
    const { rate, fps, first, last } = c.crawl;
    fx.crawl(rate, { fps, first, last });
    cli.push("--crawl", String(rate), "--fps", String(fps), "--frames", `${first}-${last}`);
    out = join(work.dir, `${name}_%04d.png`);
  } else {
    cli.push("--frames", String(frame));
  }
  cli.push("--out", out);
  const picture = fx.render(layer, frame, { downsample });
  await skyforkRender(cli);
  const written = out.includes("%04d") ? out.replace("%04d", String(frame).padStart(4, "0")) : out;
  return { picture, expected: readPng(written) };
}

for (const c of golden) {
  test(`golden frame ${c.name}`, async () => {
    const { picture, expected } = await renderBoth(c);
    const reference = readPng(join(sourceDir, "tests/golden", `${c.name}.png`));
    assert.equal(difference(picture, reference), "", "the module against tests/golden");
    assert.equal(difference(picture, expected), "", "the module against skyfork render");
  });
}

for (const c of looks) {
  test(`look: ${c.name}`, { skip: c.layer === "plate" && !ffmpeg && "ffmpeg is not installed" }, async () => {
    const { picture, expected } = await renderBoth(c);
    assert.equal(difference(picture, expected), "", "the module against skyfork render");
    assert.ok(picture.data.some((v, i) => i % 4 === 3 && v > 0), "the frame is not empty");
  });
}
