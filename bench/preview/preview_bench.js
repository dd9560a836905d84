// How fast the preview page answers the hand, measured in chromium:
//   1. a slider change on a 1080p default frame: from the input event to the
//      new picture on screen, as a draft (while the slider moves) and at full
//      size (when it rests);
//   2. dragging the origin over a heavy 2160p frame: pictures on screen per
//      second while the hand moves;
//   3. scrubbing a 60 s 1080p H.264 clip: from typing a random frame's number
//      to its full picture (the plate with the bolt on it) on screen.
// Each on one render thread, then on all cores (--threads). Run by
// scripts/bench-preview.sh; prints one line per figure.
"use strict";
const H = require("../../tests/preview/browser/harness.js");

const ROUNDS = Number(process.env.ROUNDS || 40);
const DRAG_SECONDS = Number(process.env.DRAG_SECONDS || 4);

const label = (threads) => (threads === 0 ? "all cores" : `${threads} thread${threads > 1 ? "s" : ""}`);

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (${values.length} changes)`;
}

// Sets a slider by its events, as a hand does, and waits for the picture.
async function sliderLatency(page, index, value, draft) {
  return page.evaluate(async ([index, value, draft]) => {
    const slider = document.querySelector(`.row[data-index="${index}"] input[type=range]`);
    const before = window.skyforkPreview.pictures;
    const start = performance.now();
    slider.value = value;
    slider.dispatchEvent(new Event(draft ? "input" : "change"));
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const last = window.skyforkPreview.last;
      if (window.skyforkPreview.pictures > before && (last.downsample > 1) === draft) return last.shownAt - start;
      if (performance.now() - start > 10000) throw new Error("no picture within 10 s");
    }
  }, [index, value, draft]);
}

async function measureSlider(browser, threads) {
  const server = await H.startPreview(["--size", "1920x1080", "--threads", String(threads)]);
  try {
    const { page } = await H.openPage(browser, server.url, { keepFirst: false });
    const glowOpacity = 12;
    for (const draft of [true, false]) {
      const times = [];
      for (let i = 0; i < ROUNDS; i++) {
        // Settle at rest between changes, as between two moves of the hand.
        await page.waitForTimeout(60);
        times.push(await sliderLatency(page, glowOpacity, String(30 + (i % 40)), draft));
      }
      console.log(`${label(threads)}: 1080p default, slider change to picture on screen, ` +
                  `${draft ? "draft" : "full size"}: ${stats(times)}`);
    }
    await page.context().close();
  } finally {
    await server.stop();
  }
}

async function measureDrag(browser, threads) {
  const server = await H.startPreview([
    "--size", "3840x2160", "--threads", String(threads), "--set", "Glow Radius=200", "--set", "Forking=0.6", "--set", "Complexity=10",
    "--set", "Fractal Type=Spline",
  ]);
  try {
    const { page } = await H.openPage(browser, server.url, { keepFirst: false });
    const box = await page.$eval('.handle[data-index="2"]', (h) => {
      const r = h.getBoundingClientRect();
      return { x: r.left, y: r.top };
    });
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    const before = await page.evaluate(() => window.skyforkPreview.pictures);
    const start = Date.now();
    let step = 0;
    while (Date.now() - start < DRAG_SECONDS * 1000) {
      step++;
      await page.mouse.move(box.x + 120 * Math.sin(step / 20), box.y + 40 * (1 - Math.cos(step / 20)));
      await page.waitForTimeout(16);
    }
    const seconds = (Date.now() - start) / 1000;
    const shown = (await page.evaluate(() => window.skyforkPreview.pictures)) - before;
    const last = await page.evaluate(() => window.skyforkPreview.last);
    await page.mouse.up();
    console.log(`${label(threads)}: 2160p heavy frame, dragging the origin: ${(shown / seconds).toFixed(1)} pictures per second at draft size ` +
                `(${last.width}x${last.height}, last render ${last.renderMs.toFixed(0)} ms; ${step} pointer moves in ${seconds.toFixed(1)} s)`);
    await page.context().close();
  } finally {
    await server.stop();
  }
}

// A minute of 1080p H.264 at 25 fps with ffmpeg's default keyframes (every
// 250 frames at most), as a camera or an editor writes it.
function minuteClip() {
  const { execFileSync } = require("node:child_process");
  const path = require("node:path");
  const file = path.join(H.tempDir("scrub"), "minute.mp4");
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=60",
                          "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file]);
  return file;
}

async function measureScrub(browser, clip) {
  const server = await H.startPreview(["--input", clip]);
  try {
    const { page } = await H.openPage(browser, server.url, { keepFirst: false });
    const times = [];
    let seed = 7;
    for (let i = 0; i < ROUNDS; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      const frame = seed % 1500;
      times.push(await page.evaluate(async (frame) => {
        const before = window.skyforkPreview.pictures;
        const field = document.querySelector("#frame");
        const start = performance.now();
        field.value = String(frame);
        field.dispatchEvent(new Event("change"));
        for (;;) {
          await new Promise((r) => requestAnimationFrame(r));
          const last = window.skyforkPreview.last;
          if (window.skyforkPreview.pictures > before && last.downsample === 1 && last.frame === frame)
            return last.shownAt - start;
          if (performance.now() - start > 20000) throw new Error("no picture within 20 s");
        }
      }, frame));
    }
    console.log(`60 s 1080p H.264 clip, a random frame typed to its full picture on screen: ${stats(times)}`);
    await page.context().close();
  } finally {
    await server.stop();
  }
}

(async () => {
  const why = H.missing();
  if (why) {
    console.error(`cannot run the preview benchmark: ${why}`);
    process.exit(2);
  }
  const browser = await H.launchBrowser();
  try {
    // One render thread, as the targets are set, then every core.
    for (const threads of [1, 0]) {
      await measureSlider(browser, threads);
      await measureDrag(browser, threads);
    }
    await measureScrub(browser, minuteClip());
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
