// The playground as a user meets it: the built index.html opened from
// file:// in Debian's chromium (playwright-core), with nothing fetched;
// footage dropped on the frame, a preset loaded, a point dragged, and the
// PNG, preset and command line it downloads giving, through skyfork render,
// the very PNG it downloaded.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { cli, difference, hasProgram, platePng, readPng, scratch, skyforkRender } from "./support.js";

const run = promisify(execFile);
const require = createRequire(import.meta.url);
const playground = join(process.env.SKYFORK_WEB_PLAYGROUND ?? "", "index.html");
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

function missing() {
  if (!process.env.SKYFORK_WEB_PLAYGROUND || !existsSync(playground))
    return `no playground at ${playground} (build the wasm preset with esbuild installed; scripts/test-web.sh does)`;
  if (!existsSync(chromiumPath)) return `no chromium at ${chromiumPath} (apt-get install chromium, or set CHROMIUM)`;
  try {
    require.resolve("playwright-core");
  } catch {
    return "playwright-core is not installed (scripts/test-web.sh installs it)";
  }
  return "";
}
const skip = missing() || (!(await hasProgram("ffmpeg")) && "ffmpeg is not installed");

describe("the playground opened from file://", { skip }, () => {
  const work = scratch();
  let browser, page;
  const errors = [];
  const fetched = [];

  before(async () => {
    const { chromium } = require("playwright-core");
    browser = await chromium.launch({ executablePath: chromiumPath, args: ["--disable-gpu"] });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    page = await context.newPage();
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("request", (r) => { if (!/^(file|data|blob):/.test(r.url())) fetched.push(r.url()); });
    await page.goto(pathToFileURL(playground).href);
    await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  });
  after(async () => {
    await browser?.close();
    work.remove();
  });

  // A file dropped on the frame as a file manager drops it.
  async function drop(path, type) {
    const bytes = readFileSync(path).toString("base64");
    const name = path.split("/").pop();
    await page.evaluate(({ bytes, name, type }) => {
      const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name, { type }));
      const viewport = document.getElementById("viewport");
      viewport.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      viewport.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, { bytes, name, type });
  }

  // The first full-size picture, after action, that passes `wanted` (an
  // expression of the picture's facts: width, height, look): a picture
  // asked for before the action may still arrive after it.
  async function settled(wanted, action = async () => {}) {
    const before = await page.evaluate(() => window.skyforkPlayground.pictures);
    await action();
    await page.waitForFunction(({ before, wanted }) => {
      const s = window.skyforkPlayground;
      return s.pictures > before && s.last.downsample === 1 && new Function("picture", `return ${wanted}`)(s.last);
    }, { before, wanted }, { timeout: 30000 });
  }

  async function downloaded(button, name) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    const path = join(work.dir, name);
    await download.saveAs(path);
    return path;
  }

  test("a dropped plate, a loaded preset and a dragged point download a PNG skyfork render makes from them", async () => {
    const plate = await platePng(work.dir, 640, 360);
    await settled("picture.width === 640", () => drop(plate, "image/png"));
    assert.equal(await page.textContent("#status"), `Lighting ${plate.split("/").pop()} (640×360).`);
    assert.ok(await page.isHidden("#source-note"), "a PNG read by the package needs no note");

    const preset = join(work.dir, "storm.json");
    writeFileSync(preset, JSON.stringify({ "Lightning Type": "Two-Way Strike", "Glow Color": "#FF8020", "Forking": 0.5,
                                           "Conductivity State": 4.2, "Composite on Original": true }));
    await settled('picture.look.values["1"] === "Two-Way Strike"', () => page.setInputFiles("#load-preset", preset));
    assert.match(await page.textContent("#status"), /Loaded storm\.json/);

    // The origin handle dragged 120 pixels right and 90 down on the screen.
    const box = await page.locator('.handle[data-index="2"]').boundingBox();
    const zoom = await page.evaluate(() => Number(document.getElementById("zoom-level").textContent.replace("%", "")) / 100);
    const start = await page.evaluate(() => window.skyforkPlayground.last.look.values["2"]);
    // Every picture that reaches the screen while the hand moves, drafts included.
    await page.evaluate(() => {
      const s = window.skyforkPlayground;
      s.seen = [];
      let count = s.pictures;
      const watch = () => {
        if (s.pictures !== count) { count = s.pictures; s.seen.push(s.last); }
        requestAnimationFrame(watch);
      };
      watch();
    });
    await settled(`picture.look.values["2"] !== ${JSON.stringify(start)}`, async () => {
      await page.mouse.move(box.x, box.y);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 12 * i, box.y + 9 * i);
      await page.mouse.up();
    });
    const drafts = await page.evaluate(() => window.skyforkPlayground.seen.filter((p) => p.downsample > 1));
    assert.ok(drafts.length > 0, "draft pictures followed the hand");
    assert.ok(drafts.every((p) => p.width === 320 && p.look.values["2"] !== start), "drafts of the moving point");
    assert.match(await page.textContent("#status"), /Loaded storm\.json/, "no error while dragging");
    const origin = await page.evaluate(() => window.skyforkPlayground.last.look.values["2"]);
    const [x, y] = origin.split(",").map(Number);
    assert.ok(Math.abs(x - (288 + 120 / zoom)) <= 2 && Math.abs(y - (18 + 90 / zoom)) <= 2,
              `the origin followed the hand to ${origin}`);

    const png = await downloaded("#save-png", "page.png");
    const written = await downloaded("#save-preset", "page-preset.json");
    const line = await downloaded("#save-command", "page-command.sh");
    const values = JSON.parse(readFileSync(written, "utf8"));
    assert.deepEqual(values.Origin, [x, y], "the preset holds the dragged point");
    assert.equal(values["Lightning Type"], "Two-Way Strike");

    const fromPreset = join(work.dir, "from-preset.png");
    await skyforkRender(["--input", plate, "--preset", written, "--out", fromPreset]);
    assert.equal(difference(readPng(png), readPng(fromPreset)), "", "the page's PNG against skyfork render --preset");

    // The downloaded line, run where the plate is, with skyfork on PATH.
    await run("sh", [line], { cwd: dirname(plate), env: { ...process.env, PATH: `${dirname(cli)}:${process.env.PATH}` } });
    assert.equal(difference(readPng(png), readPng(join(dirname(plate), "plate-640x360-lit.png"))), "",
                 "the page's PNG against its own command line");
    assert.deepEqual(errors, []);
    assert.deepEqual(fetched, [], "the page fetched nothing");
  });

  test("a half-transparent PNG is lit as the file holds it", async () => {
    // The preset of the first test keeps "Composite on Original" on: the
    // layer's own pixels are in the picture.
    const layer = join(work.dir, "veil.png");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=size=320x200,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*0.8'",
                         "-frames:v", "1", "-pix_fmt", "rgba", layer]);
    await settled("picture.width === 320", () => drop(layer, "image/png"));
    const png = await downloaded("#save-png", "veil-page.png");
    const preset = await downloaded("#save-preset", "veil-preset.json");
    const expected = join(work.dir, "veil-cli.png");
    await skyforkRender(["--input", layer, "--preset", preset, "--out", expected]);
    assert.equal(difference(readPng(png), readPng(expected)), "", "the page's PNG against skyfork render");
  });

  test("an image the browser decodes is said to be so under the picture and in the saved command", async () => {
    const note = "#source-note";
    const photo = join(work.dir, "photo.jpg");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=336x200", "-frames:v", "1", photo]);
    await settled("picture.width === 336", () => drop(photo, "image/jpeg"));
    assert.ok(await page.isVisible(note), "the note shows under the picture");
    assert.match(await page.textContent(note), /^photo\.jpg was decoded by this browser.*skyfork render --input/);
    const saved = await downloaded("#save-command", "photo-command.sh");
    const [first, line] = readFileSync(saved, "utf8").split("\n");
    assert.equal(first, `# ${await page.textContent(note)}`, "the saved command carries the note");
    assert.match(line, /^skyfork render .*--input photo\.jpg/);
    assert.match(await page.inputValue("#command-text"), /^# photo\.jpg was decoded/);
    assert.match(await page.textContent("#status"), /see the note under the picture/);
    // The note in a comment leaves the line as runnable as before.
    await run("sh", [saved], { cwd: work.dir, env: { ...process.env, PATH: `${dirname(cli)}:${process.env.PATH}` } });
    assert.ok(existsSync(join(work.dir, "photo-lit.png")), "the saved command ran");

    // A PNG the package reads takes the note away again.
    const plate = await platePng(work.dir, 352, 200);
    await settled("picture.width === 352", () => drop(plate, "image/png"));
    assert.ok(await page.isHidden(note));
    const again = await downloaded("#save-command", "plate-command.sh");
    assert.match(readFileSync(again, "utf8"), /^skyfork render /);
    assert.deepEqual(errors, []);
  });

  test("a refused value is shown at its row and never rendered", async () => {
    const field = page.locator('.row[data-name="Forking"] input[type=text]');
    const before = await page.evaluate(() => window.skyforkPlayground.last.look.values["17"]);
    await field.fill("7");
    await field.press("Enter");
    await page.waitForSelector('.row[data-name="Forking"] .refusal:not([hidden])');
    assert.match(await page.textContent('.row[data-name="Forking"] .refusal'), /0 to 1/);
    assert.equal(await page.evaluate(() => window.skyforkPlayground.last.look.values["17"]), before);
  });

  test("a dropped video plays through its frames on the timeline", async () => {
    const clip = join(work.dir, "clip.webm");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2",
                         "-c:v", "libvpx-vp9", "-b:v", "1M", clip]);
    await settled("picture.width === 320", () => drop(clip, "video/webm"));
    assert.equal(await page.getAttribute("#time", "max"), "49", "two seconds at 25 fps");
    assert.match(await page.textContent("#source-note"), /^clip\.webm's frames are this browser's decoding/);
    assert.ok(await page.isVisible("#source-note"));
    const plateAt = () => page.evaluate(() => {
      const c = document.getElementById("plate");
      return Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 97 === 0)).join();
    });
    const first = await plateAt();
    const seeks = () => page.evaluate(() => ({ ...window.skyforkPlayground.seeks }));
    const before = await seeks();
    await settled("picture.look.frame === 30", async () => {
      await page.fill("#frame", "30");
      await page.press("#frame", "Enter");
    });
    assert.notEqual(await plateAt(), first, "frame 30 shows another picture of the video");
    // Drawn once chromium presented the frame sought, not merely on 'seeked'
    // (which may come first, leaving the frame before on the plate).
    const after = await seeks();
    assert.equal(after.presented - before.presented, 1, "the seek to frame 30 waited for its frame to be presented");
    assert.equal(after.timedOut, before.timedOut);
    assert.deepEqual(errors, []);
  });

  test("a crawl rate keys the conductivity state over the timeline", async () => {
    await settled("picture.look.keys.some((k) => k.index === 4)", async () => {
      await page.fill("#crawl-rate", "2.4");
      await page.press("#crawl-rate", "Enter");
    });
    const keys = await page.evaluate(() => window.skyforkPlayground.last.look.keys.filter((k) => k.index === 4));
    assert.equal(keys.length, 2, "a key at the first frame and one at the last");
    assert.ok(Number(keys[1].value) > Number(keys[0].value), "the state grows");
  });
});
