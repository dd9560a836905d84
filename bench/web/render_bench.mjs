// One 1920 x 1080 frame rendered by the WebAssembly module under Node, as a
// page or a worker renders it (RGBA in, RGBA out), on the layer and values of
// bench/rgba_render_bench.cpp, its native counterpart on one thread: a plate
// of x, y and (x ^ y) ramps, with the defaults or "Strike" composited over
// it. Prints the fastest and the median of ROUNDS renders after a warm-up,
// in milliseconds, as JSON.
//   node bench/web/render_bench.mjs PACKAGE_DIR [ROUNDS] [defaults|strike]
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [packageDir, roundsText = "20", scene = "defaults"] = process.argv.slice(2);
if (!packageDir || !["defaults", "strike"].includes(scene)) {
  console.error("usage: node bench/web/render_bench.mjs PACKAGE_DIR [ROUNDS] [defaults|strike]");
  process.exit(2);
}
const { Skyfork } = await import(pathToFileURL(join(resolve(packageDir), "skyfork.js")).href);
const fx = await Skyfork.load();
if (scene === "strike") fx.set("Lightning Type", "Strike").set("Composite on Original", "on");
const width = 1920, height = 1080;
const layer = { data: new Uint8ClampedArray(width * height * 4), width, height };
for (let y = 0; y < height; y++) {
  for (let x = 0; x < width; x++) layer.data.set([x & 255, y & 255, (x ^ y) & 255, 255], (y * width + x) * 4);
}
const into = { data: new Uint8ClampedArray(width * height * 4), width, height };
// A second of renders first: the engine compiles the module's hot code in
// the background, and the first renders run its quick first compilation.
for (const until = Date.now() + 1000; Date.now() < until;) fx.render(layer, 0, { into });
const times = [];
for (let i = 0; i < Number(roundsText); i++) {
  const started = process.hrtime.bigint();
  fx.render(layer, 0, { into });
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ scene, rounds: times.length, minMs: times[0], medianMs: times[times.length >> 1] }));
