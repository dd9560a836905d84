// Videos written by `skyfork render` from footage, played by chromium's
// <video> as a page or an editor's web player shows them: the plate keeps
// its colours (a green bar 0,255,10 stays that green, not 0,215,1), because
// the file is encoded with the matrix its tags say and carries the source's
// tags. Run by scripts/test-preview.sh; skips with a message where chromium,
// playwright-core, ffmpeg or the built command is missing.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const H = require("./harness.js");

const ffmpegMissing = spawnSync("ffmpeg", ["-version"]).status === 0 ? "" : "no ffmpeg (apt-get install ffmpeg)";
const skipReason = H.missing() || ffmpegMissing;
if (skipReason) console.log(`# skipping the video tests: ${skipReason}`);

// Green 0,255,10 left, magenta right, made in RGB; 720 lines, HD.
const BARS = "color=c=0x00FF0A:s=320x720:r=25:d=0.12,format=rgb24[a];" +
             "color=c=0xFF00FF:s=320x720:r=25:d=0.12,format=rgb24[b];[a][b]hstack[out0]";
// Points well inside each bar, below the bolt.
const PROBES = [{ x: 100, y: 600, rgb: [0, 255, 10] }, { x: 500, y: 600, rgb: [255, 0, 255] }];

// The colours of the probes in the middle frame of a video, as chromium plays it.
async function playedColours(page, file) {
  return page.evaluate(async ([base64, probes]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const video = document.createElement("video");
    video.muted = true;
    // On the page: chromium presents (and calls back for) only the frames of
    // a video it composites.
    document.body.append(video);
    video.src = URL.createObjectURL(new Blob([bytes], { type: "video/mp4" }));
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error(`chromium cannot play it: ${video.error && video.error.message}`));
    });
    // 'seeked' can come before the frame sought is presented: drawn then,
    // the canvas stays empty (0,0,0). Draw once chromium has presented the
    // frame showing that time (the second: 25 frames a second).
    const target = 0.05, frameDuration = 0.04;
    const presented = new Promise((resolve, reject) => {
      const wait = () =>
        video.requestVideoFrameCallback((now, shown) => {
          if (shown.mediaTime > target - frameDuration && shown.mediaTime <= target) resolve();
          else wait();
        });
      wait();
      setTimeout(() => reject(new Error(`chromium never presented the frame at ${target} s`)), 20000);
    });
    video.currentTime = target;
    await new Promise((resolve) => (video.onseeked = resolve));
    await presented;
    const canvas = document.createElement("canvas");
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext("2d");
    context.drawImage(video, 0, 0);
    return probes.map((p) => [...context.getImageData(p.x, p.y, 1, 1).data.slice(0, 3)]);
  }, [fs.readFileSync(file).toString("base64"), PROBES]);
}

describe("footage through chromium's <video>", { skip: skipReason || false }, () => {
  let browser;
  before(async () => (browser = await H.launchBrowser()));
  after(async () => browser && (await browser.close()));

  test("a BT.709 clip rendered to H.264 plays in its own colours, tagged as it came", async () => {
    const dir = H.tempDir("video");
    const clip = path.join(dir, "clip.mp4"), lit = path.join(dir, "lit.mp4");
    // Encoded with the matrix it is tagged with (ffmpeg's -colorspace alone only tags).
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", BARS, "-vf",
                            "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264", "-crf", "4",
                            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                            "-color_range", "tv", clip]);
    H.render(["--input", clip, "--set", "Lightning Type=Strike", "--set", "Origin=40,40", "--set",
              "Direction=300,90", "--out", lit]);
    const tags = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=color_space,color_primaries,color_transfer,color_range",
                                          "-of", "csv=p=0", lit], { encoding: "utf8" }).trim();
    assert.equal(tags, "tv,bt709,bt709,bt709");
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent("<!doctype html><title>video</title>");
    const source = await playedColours(page, clip);
    const played = await playedColours(page, lit);
    for (const [i, p] of PROBES.entries()) {
      for (let c = 0; c < 3; c++) {
        assert.ok(Math.abs(played[i][c] - source[i][c]) <= 2,
                  `(${p.x}, ${p.y}) plays ${played[i]}, the clip itself ${source[i]}`);
        // chromium's own conversion leaves up to about 11 levels (254,0,244
        // for magenta); the wrong matrix is 40 off (0,215,1 for the green).
        assert.ok(Math.abs(played[i][c] - p.rgb[c]) <= 12, `(${p.x}, ${p.y}) plays ${played[i]}, made ${p.rgb}`);
      }
    }
    await context.close();
  });
});
