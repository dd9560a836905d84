// The default frame at 1080p rendered by the WebAssembly module under Node,
// as a page or a worker renders it (RGBA in, RGBA out): the fastest and the
// median of ROUNDS renders after a warm-up, in milliseconds, as JSON.
//   node bench/web/render_bench.mjs PACKAGE_DIR [ROUNDS] [SCENE]
// SCENE: "defaults" (the default values) or "strike" (Lightning Type Strike).
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [packageDir, roundsText = "20", scene = "defaults"] = process.argv.slice(2);
if (!packageDir) {
  console.error("usage: node bench/web/render_bench.mjs PACKAGE_DIR [ROUNDS] [SCENE]");
  process.exit(2);
}
const { Skyfork } = await import(pathToFileURL(join(resolve(packageDir), "skyfork.js")).href);
const fx = await Skyfork.load();
if (scene === "strike") fx.set("Lightning Type", "Strike");
const layer = { data: new Uint8ClampedArray(1920 * 1080 * 4), width: 1920, height: 1080 };
const into = { data: new Uint8ClampedArray(1920 * 1080 * 4), width: 1920, height: 1080 };
for (let i = 0; i < 3; i++) fx.render(layer, 0, { into });
const times = [];
for (let i = 0; i < Number(roundsText); i++) {
  const started = process.hrtime.bigint();
  fx.render(layer, 0, { into });
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ scene, rounds: times.length, minMs: times[0], medianMs: times[times.length >> 1] }));
