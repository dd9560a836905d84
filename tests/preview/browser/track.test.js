// The page's Track and sound, driven as a user drives them: a point put on a
// white square moving over noise (a clip ffmpeg makes here, with tone bursts
// for sound), tracked with the handle following the plate, every frame keyed
// as `skyfork track` finds it, nudged, saved in the preset and carried by
// Copy command; and the waveform's onsets where the bursts are.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const H = require("./harness.js");
const { gate: ffmpegGate } = require("./ffmpeg_gate.js");

const FRAMES = 40, WIDTH = 192, HEIGHT = 144;
const ffmpegMissing = spawnSync("ffmpeg", ["-version"]).status !== 0;
const skipReason = H.missing() || (ffmpegMissing ? "ffmpeg is not installed (apt-get install ffmpeg)" : "");
if (skipReason) console.log(`# skipping the Track tests: ${skipReason}`);

// The clip, and the square's true centre on each frame from its decoded pixels.
function makeClip(dir) {
  const clip = path.join(dir, "square.mkv");
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
    "-f", "lavfi", "-i", `color=c=gray:s=${WIDTH}x${HEIGHT}:r=25,format=yuv444p,noise=alls=80:allf=u`,
    "-f", "lavfi", "-i", "color=c=white:s=16x16:r=25,format=yuv444p",
    "-f", "lavfi", "-i", "aevalsrc='if(between(t,0.52,0.7)+between(t,1,1.2),0.5*sin(2*PI*440*t),0)':s=48000:d=1.6",
    "-filter_complex", "[0][1]overlay=x='trunc(40+2.5*n)':y='trunc(50+30*sin(n*0.1))':format=yuv444[v]",
    "-map", "[v]", "-map", "2:a", "-frames:v", String(FRAMES), "-c:v", "ffv1", "-c:a", "pcm_s16le", clip]);
  const gray = execFileSync("ffmpeg", ["-loglevel", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                            { maxBuffer: 1 << 26 });
  const centres = [];
  for (let f = 0; f < FRAMES; f++) {
    let sx = 0, sy = 0, n = 0;
    for (let i = 0; i < WIDTH * HEIGHT; i++)
      if (gray[f * WIDTH * HEIGHT + i] >= 240) sx += (i % WIDTH) + 0.5, sy += Math.floor(i / WIDTH) + 0.5, n++;
    centres.push([sx / n, sy / n]);
  }
  return { clip, centres };
}

// Every --key of a parameter in a command line, frame -> "x,y".
function keysIn(line, name) {
  const keys = new Map();
  for (const m of line.matchAll(new RegExp(`--key '?${name}@(\\d+)=([^' ]*)'?`, "g"))) keys.set(Number(m[1]), m[2]);
  return keys;
}

describe("Track and sound in the preview page", { skip: skipReason || false }, () => {
  let server, browser, dir, clip, centres, gate;
  before(async () => {
    dir = H.tempDir("track");
    ({ clip, centres } = makeClip(dir));
    fs.mkdirSync(path.join(dir, "out"));
    // The server's ffmpeg for Track's frames passes them as a test lets it.
    gate = ffmpegGate(dir, WIDTH * HEIGHT);
    await gate.listening;
    server = await H.startPreview(["--input", clip, "--out", path.join(dir, "out")],
                                  { env: { PATH: `${gate.bin}:${process.env.PATH}` } });
    browser = await H.launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) assert.equal(await server.stop(), 0);
    if (gate) gate.close();
  });

  // Origin typed into its fields, one at a time as a hand does, until the
  // handle's fields show it.
  async function setOrigin(page, x, y) {
    const field = (n) => `#panel .row[data-index="2"] .controls input >> nth=${n}`;
    for (const [n, v] of [[0, x], [1, y]]) {
      await page.fill(field(n), String(v));
      await page.press(field(n), "Enter");
      await page.waitForFunction(([selector, want]) => document.querySelector(selector).value === want,
                                 [`#panel .row[data-index="2"] .controls input:nth-of-type(${n + 1})`, String(v)]);
    }
  }

  async function copiedCommand(page) {
    await page.$eval("#command-text", (t) => (t.value = ""));
    await page.click("#copy-command");
    await page.waitForFunction(() => document.querySelector("#command-text").value !== "");
    return page.$eval("#command-text", (t) => t.value);
  }

  test("Track keys the point on every frame as skyfork track finds it, the handle following the plate", async () => {
    const { page, errors } = await H.openPage(browser, server.url);
    assert.equal(await page.isVisible("#tracking"), true);
    // The point on the square, on the first frame.
    const [x, y] = centres[0];
    await setOrigin(page, x, y);
    // The plates shown and the handle's places while it tracks.
    const plates = new Set();
    const listen = (r) => { const m = r.url().match(/\/api\/plate\?frame=(\d+)/); if (m) plates.add(Number(m[1])); };
    page.on("request", listen);
    await page.selectOption("#track-point", "2");
    await page.click("#track-start");
    await page.waitForSelector('#track-status[data-state="done"]', { timeout: 60000 });
    page.off("request", listen);
    assert.match(await page.textContent("#track-status"), /tracked Origin over frames 0–39/);
    assert.ok([...plates].some((f) => f > 0), `the plate followed the tracking: ${[...plates]}`);

    const tracked = path.join(dir, "t.json");
    execFileSync(H.SKYFORK, ["track", "-i", clip, "--point", `${x},${y}@0`, "--out", tracked, "-q", "-y"]);
    const points = JSON.parse(fs.readFileSync(tracked, "utf8")).points;
    let line = await copiedCommand(page);
    const keys = keysIn(line, "Origin");
    assert.equal(keys.size, FRAMES);
    for (let f = 0; f < FRAMES; f++) {
      const [kx, ky] = keys.get(f).split(",").map(Number);
      assert.equal(kx, points[f][0], `frame ${f}`);
      assert.equal(ky, points[f][1], `frame ${f}`);
      assert.ok(Math.hypot(kx - centres[f][0], ky - centres[f][1]) <= 3, `frame ${f} on the square`);
    }
    // The copied line renders what --track renders.
    line = line.replace(/ --out \S+/, ` --out '${path.join(dir, "copied_%02d.png")}'`);
    const run = spawnSync("sh", ["-c", line], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    H.render(["-i", clip, "--track", `Origin=${tracked}`, "--frames", "20", "--out", path.join(dir, "tracked.png")]);
    assert.equal(H.compareImages(H.decodePng(path.join(dir, "copied_20.png")), H.decodePng(path.join(dir, "tracked.png"))), "");

    // A nudge: the handle dragged on frame 10 replaces that frame's key alone.
    await page.fill("#frame", "10");
    await page.press("#frame", "Enter");
    // The handle moves to frame 10's key only when the page has that
    // frame's values; grabbing it sooner grabs where it no longer is.
    await page.waitForFunction(() => window.skyforkPreview.last?.frame === 10 && window.skyforkPreview.last.downsample === 1);
    const handle = await page.$('.handle[data-index="2"]');
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 4; i++) await page.mouse.move(box.x + box.width / 2 + 10 * i, box.y + box.height / 2);
    await page.mouse.up();
    // The drop is committed once the server has taken the new key; the
    // copied line is read until it holds it, for at most a few seconds.
    let nudged = keysIn(await copiedCommand(page), "Origin");
    for (let tries = 0; tries < 50 && nudged.get(10) === keys.get(10); tries++) {
      await page.waitForTimeout(100);
      nudged = keysIn(await copiedCommand(page), "Origin");
    }
    assert.equal(nudged.size, FRAMES);
    assert.notEqual(nudged.get(10), keys.get(10));
    for (const f of [9, 11]) assert.equal(nudged.get(f), keys.get(f));

    // Saved in the preset: the point's keys, one a frame.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-preset")]);
    const file = path.join(dir, "preset.json");
    await download.saveAs(file);
    const preset = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.equal(preset.Keys.Origin.length, FRAMES);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("while it tracks, the plate and the handle show each frame found and the progress grows; Cancel keeps the keys", async () => {
    const { page, errors } = await H.openPage(browser, server.url);
    const onFrame = (f) => page.waitForFunction((want) => window.skyforkPreview.last?.frame === want &&
                                                          window.skyforkPreview.last.downsample === 1, f);
    const goTo = async (f) => {
      await page.fill("#frame", String(f));
      await page.press("#frame", "Enter");
      await onFrame(f);
    };
    // Origin keyed on the square at frame 0 and elsewhere at frame 30.
    const [x, y] = centres[0];
    await setOrigin(page, x, y);
    await page.click('.row[data-index="2"] .key');
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 1);
    await goTo(30);
    await setOrigin(page, 100, 60);
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 2);
    await goTo(0);
    const keys = keysIn(await copiedCommand(page), "Origin");
    assert.equal(keys.size, 2);
    // Where skyfork track finds the square from there.
    const tracked = path.join(dir, "before-cancel.json");
    execFileSync(H.SKYFORK, ["track", "-i", clip, "--point", `${x},${y}@0`, "--out", tracked, "-q", "-y"]);
    const points = JSON.parse(fs.readFileSync(tracked, "utf8")).points;

    gate.arm();
    try {
      const reader = gate.nextReader();
      await page.selectOption("#track-point", "2");
      await page.click("#track-start");
      const luma = await reader;
      // The frames up to at let through: the tracking stands at frame at.
      let given = 0;
      const standsAt = async (at) => {
        const plate = page.waitForResponse((r) => r.url().includes(`/api/plate?frame=${at}&`) && r.ok());
        gate.let(luma, at + 1 - given);
        given = at + 1;
        await plate;
        await page.waitForFunction(([want, done]) => document.querySelector("#frame").value === String(want) &&
          Math.abs(document.querySelector("#track-progress").value - done) < 1e-9, [at, (at + 1) / FRAMES]);
        assert.equal(await page.textContent("#track-status"), `tracking Origin: ${at + 1} of ${FRAMES} frames`);
        // The handle where the track has the point on that frame.
        await page.waitForFunction(([px, py, width]) => {
          const h = document.querySelector('.handle[data-index="2"]').getBoundingClientRect();
          const p = document.querySelector("#picture").getBoundingClientRect();
          const zoom = p.width / width;
          return Math.abs(h.left - (p.left + px * zoom)) < 1 && Math.abs(h.top - (p.top + py * zoom)) < 1;
        }, [points[at][0], points[at][1], WIDTH]);
        return page.$eval('.handle[data-index="2"]', (h) => h.getBoundingClientRect().left);
      };
      const early = await standsAt(5);
      const later = await standsAt(15);
      assert.ok(later - early > 10, `the handle moved with the square: ${early} then ${later}`);
      assert.equal(await page.isDisabled("#track-start"), true);

      // Cancel, taken by the server; the tracking stops at the next frame it finds.
      const cancelled = page.waitForResponse((r) => r.url().endsWith("/api/track/cancel") && r.ok());
      await page.click("#track-cancel");
      await cancelled;
      gate.letAll(luma);
      await page.waitForSelector('#track-status[data-state="cancelled"]');
      assert.match(await page.textContent("#track-status"), /cancelled; the point keeps its keys/);
    } finally {
      gate.disarm();
    }
    assert.deepEqual(keysIn(await copiedCommand(page), "Origin"), keys);
    assert.equal(await page.isEnabled("#track-start"), true);
    assert.equal(await page.isDisabled("#track-cancel"), true);
    await onFrame(0);  // back on the frame it was started from
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("a point with nothing to follow is refused beside Track", async () => {
    const { page } = await H.openPage(browser, server.url);
    await setOrigin(page, 2, 2);
    await page.click("#track-start");
    await page.waitForSelector('#track-status[data-state="refused"]');
    assert.match(await page.textContent("#track-status"), /patch around it leaves the frame/);
    await page.context().close();
  });

  test("the waveform under the timeline marks the sound's onsets", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.waitForSelector("#sound-wave:not([hidden])");
    const onsets = await page.$eval("#sound-wave", (c) => c.dataset.onsets);
    assert.equal(onsets, "13,25");  // the bursts at 0.52 s and 1 s, at 25 fps
    // What is drawn, column by column: rows in the marks' colour, and rows
    // of anything else drawn (the wave).
    const drawn = await page.$eval("#sound-wave", (c) => {
      const { data } = c.getContext("2d").getImageData(0, 0, c.width, c.height);
      const columns = [];
      for (let x = 0; x < c.width; x++) {
        let mark = 0, wave = 0;
        for (let y = 0; y < c.height; y++) {
          const i = (y * c.width + x) * 4;
          if (data[i] === 0xff && data[i + 1] === 0xc9 && data[i + 2] === 0x4d && data[i + 3] === 255) mark++;
          else if (data[i + 3] > 0) wave++;
        }
        columns.push({ mark, wave });
      }
      return { width: c.width, height: c.height, columns };
    });
    assert.ok(drawn.width > 100 && drawn.height > 10, `a canvas of ${drawn.width}x${drawn.height}`);
    // The timeline's frames span the canvas: frame f at f / (FRAMES - 1) of it.
    const column = (f) => Math.round((f / (FRAMES - 1)) * (drawn.width - 1));
    const marked = drawn.columns.flatMap((c, x) => (c.mark ? [x] : []));
    assert.deepEqual(marked, onsets.split(",").map(Number).map(column), "a mark down each onset's column alone");
    for (const x of marked) assert.equal(drawn.columns[x].mark, drawn.height, `the mark at column ${x} spans the wave`);
    // The wave stands tall through a burst and is a hairline in the silence.
    const tallest = (from, to) => Math.max(...drawn.columns.slice(column(from), column(to) + 1).map((c) => c.wave));
    assert.ok(tallest(14, 16) >= drawn.height / 3, `the wave in the first burst is ${tallest(14, 16)} rows tall`);
    assert.ok(tallest(26, 28) >= drawn.height / 3, `the wave in the second burst is ${tallest(26, 28)} rows tall`);
    for (const [from, to] of [[2, 10], [33, 38]])
      assert.ok(tallest(from, to) <= 3, `the silence of frames ${from}-${to} is ${tallest(from, to)} rows tall`);
    await page.context().close();
  });
});
