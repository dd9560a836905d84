// The package as a TypeScript program uses it, type-checked against
// skyfork.d.ts (strict) and then run under Node: a declaration that does not
// compile, or that names what the module does not do, fails here.
import Skyfork, { encodePng, SkyforkError, type ParamDeclaration, type Picture } from "skyfork";

const fx: Skyfork = await Skyfork.load();
const panel: ParamDeclaration[] = fx.params(320, 180);
const type = panel.find((p) => p.name === "Lightning Type");
if (!type?.items?.some((item) => item.text === "Strike")) throw new Error("no Strike among the lightning types");

fx.set("Lightning Type", "Strike").set("Origin", [40, 20]).set("Decay Main Core", true).set("Forking", 0.5);
fx.key("Conductivity State", 0, 0).key("Conductivity State", 10, "2.5");
fx.applyPreset({ "Glow Color": "#20C0FF" });
const text: string = fx.preset({ width: 320, height: 180, units: "percent" });
if (JSON.parse(text)["Point Units"] !== "percent") throw new Error("the preset's points are not in percent");

const picture: Picture = fx.render({ width: 320, height: 180 }, 5, { downsample: 2 });
if (picture.width !== 160 || picture.height !== 90) throw new Error(`a ${picture.width}x${picture.height} draft`);
const png: Uint8Array = await encodePng(picture);
if (png[1] !== 0x50) throw new Error("not a PNG");

try {
  fx.set("Forking", 2);
  throw new Error("Forking 2 was taken");
} catch (e) {
  if (!(e instanceof SkyforkError)) throw e;
}
const states = fx.states();
if (states.find((s) => s.index === 3)?.label !== "Direction") throw new Error("the second point is not Direction");
const look = fx.usePage({ values: { 1: "Omni" }, frame: 0, width: 320, height: 180 });
if (look.refusals.length || look.states?.find((s) => s.index === 3)?.label !== "Outer Radius")
  throw new Error("the page's look was not taken");
fx.dispose();
console.log("the declared API works");
