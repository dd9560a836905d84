// skyfork preview over footage with a matte and motion blur, as a user
// starts it: the page's frames, and the file its Render writes, equal
// `skyfork render` with the same --matte and --motion-blur frame for frame,
// and the file is the one its Copy command line writes.
// The plate and the matte are made by ffmpeg's lavfi. Run by
// scripts/test-preview.sh; skips with a message where chromium,
// playwright-core, ffmpeg or the built command is missing.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const H = require("./harness.js");

const SIZE = "160x90";
const hasFfmpeg = spawnSync("ffmpeg", ["-version"]).status === 0;
const skipReason = H.missing() || (hasFfmpeg ? "" : "ffmpeg is not installed (apt-get install ffmpeg)");
if (skipReason) console.log(`# skipping the footage browser tests: ${skipReason}`);

// A picture of lavfi's, written as one PNG.
function lavfi(graph, file) {
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", graph, "-frames:v", "1", "-y", file]);
  return file;
}

describe("skyfork preview with a matte and motion blur in chromium", { skip: skipReason || false }, () => {
  let server, browser, dir, plate, matte;
  // The look both sides render: the matte steers a strike whose
  // conductivity state runs from 0 to 3 over the frames.
  const look = ["--set", "Lightning Type=Strike", "--set", "Alpha Obstacle=60", "--set", "Forking=0.5",
                "--key", "Conductivity State@0=0", "--key", "Conductivity State@5=3"];
  const footage = () => ["--input", plate, "--matte", matte, "--matte-channel", "luma", "--motion-blur", "3:0.75"];

  before(async () => {
    dir = H.tempDir("footage");
    plate = lavfi(`testsrc2=size=${SIZE}`, path.join(dir, "plate.png"));
    // White where the bolts may go, a black pillar in the middle.
    matte = lavfi(`color=white:size=${SIZE},drawbox=x=70:y=0:w=20:h=90:color=black:t=fill`,
                  path.join(dir, "matte.png"));
    server = await H.startPreview([...footage(), ...look, "--frames", "0-5", "--fps", "24", "--out", dir]);
    browser = await H.launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) assert.equal(await server.stop(), 0, "Ctrl-C should end the server with exit code 0");
  });

  test("the page's frames equal skyfork render --matte --motion-blur frame for frame", async () => {
    const { page, errors } = await H.openPage(browser, server.url);
    const rendered = path.join(H.tempDir("footage-render"), "f_%d.png");
    H.render([...footage(), ...look, "--frames", "0-5", "--fps", "24", "--out", rendered]);
    // Without the matte, and without the shutter: other pictures, so the
    // equality below is the matte's and the shutter's doing.
    const plain = path.join(H.tempDir("footage-plain"), "f_%d.png");
    H.render(["--input", plate, ...look, "--frames", "0-5", "--fps", "24", "--out", plain]);
    for (const frame of [1, 4, 2]) {
      const shown = await H.nextFullPicture(page, async () => {
        await page.fill("#frame", String(frame));
        await page.press("#frame", "Enter");
      }, (body) => body.frame === frame);
      const want = H.decodePng(rendered.replace("%d", String(frame)));
      assert.equal(H.compareImages(shown, want), "", `frame ${frame}`);
      assert.notEqual(H.compareImages(shown, H.decodePng(plain.replace("%d", String(frame)))), "",
                      `frame ${frame} is the same without the matte and the shutter`);
    }
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("Render writes the frames skyfork render writes with the same matte and shutter", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.fill("#render-name", "take");
    await page.selectOption("#render-format", "png");
    await page.fill("#render-first", "1");
    await page.fill("#render-last", "3");
    await page.click("#render-start");
    await page.waitForFunction(() => document.querySelector("#render-status").dataset.state === "done", null,
                               { timeout: 60000 });
    const rendered = path.join(H.tempDir("footage-take"), "f_%d.png");
    H.render([...footage(), ...look, "--frames", "1-3", "--fps", "24", "--out", rendered]);
    for (const frame of [1, 2, 3]) {
      const name = path.join(dir, `take_${String(frame).padStart(4, "0")}.png`);
      assert.equal(H.compareImages(H.decodePng(name), H.decodePng(rendered.replace("%d", String(frame)))), "",
                   `frame ${frame}`);
    }
    // The line Copy command gives for the same fields writes the same files, byte for byte.
    await page.fill("#render-name", "line");
    await page.click("#copy-command");
    await page.waitForFunction(() => document.querySelector("#command-text").value.endsWith("/line_%04d.png"));
    const line = await page.$eval("#command-text", (t) => t.value);
    const run = spawnSync("sh", ["-c", line], { cwd: H.tempDir("footage-line"), encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    for (const frame of [1, 2, 3]) {
      const n = String(frame).padStart(4, "0");
      assert.ok(fs.readFileSync(path.join(dir, `line_${n}.png`)).equals(fs.readFileSync(path.join(dir, `take_${n}.png`))),
                `frame ${frame}: Render's file differs from its command line's`);
    }
    await page.context().close();
  });
});
