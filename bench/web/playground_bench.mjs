// Dragging a point in the playground: the built index.html opened from
// file:// in chromium (playwright-core), a 1920 x 1080 plate from ffmpeg's
// lavfi dropped in, then the origin handle dragged in a circle for SECONDS
// with a pointer move every 16 ms (a 60 Hz hand). Prints, as JSON, the draft
// pictures that reached the screen per second of dragging, their size, and
// the median and worst time from a move to its picture on screen.
//   NODE_PATH=... node bench/web/playground_bench.mjs PLAYGROUND_DIR [SECONDS]
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [playgroundDir, secondsText = "4"] = process.argv.slice(2);
if (!playgroundDir) {
  console.error("usage: node bench/web/playground_bench.mjs PLAYGROUND_DIR [SECONDS]");
  process.exit(2);
}
const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");
const dir = mkdtempSync(join(tmpdir(), "sfwb."));
const plate = join(dir, "plate.png");
execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1",
                        "-pix_fmt", "rgba", plate]);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
                                        args: ["--disable-gpu"] });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(pathToFileURL(join(resolve(playgroundDir), "index.html")).href);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  const shown = () => page.evaluate(() => window.skyforkPlayground.pictures);
  let before = await shown();
  await page.setInputFiles("#open-footage", plate);
  await page.waitForFunction((n) => window.skyforkPlayground.pictures > n && window.skyforkPlayground.last.width === 1920,
                             before, { timeout: 30000 });
  const box = await page.locator('.handle[data-index="2"]').boundingBox();
  await page.evaluate(() => { window.skyforkPlayground.log = []; });
  // Record every picture's facts as it reaches the screen.
  await page.evaluate(() => {
    const s = window.skyforkPlayground;
    let seen = s.pictures;
    const watch = () => {
      if (s.pictures !== seen) { seen = s.pictures; s.log.push({ ...s.last, at: performance.now() }); }
      s.watching = requestAnimationFrame(watch);
    };
    watch();
  });
  const seconds = Number(secondsText);
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  const started = Date.now();
  const startedAt = await page.evaluate(() => performance.now());
  for (let i = 0; Date.now() - started < seconds * 1000; i++) {
    const angle = i / 30;
    await page.mouse.move(box.x + 120 * Math.sin(angle), box.y + 60 + 60 * Math.cos(angle));
    await page.waitForTimeout(16);
  }
  const endedAt = await page.evaluate(() => performance.now());
  await page.mouse.up();
  const log = await page.evaluate(() => window.skyforkPlayground.log);
  const drafts = log.filter((p) => p.downsample > 1 && p.at >= startedAt && p.at <= endedAt);
  const latency = drafts.map((p) => p.ms).sort((a, b) => a - b);
  console.log(JSON.stringify({
    seconds: (endedAt - startedAt) / 1000,
    draftPicturesPerSecond: drafts.length / ((endedAt - startedAt) / 1000),
    draftSize: drafts.length ? `${drafts[0].width}x${drafts[0].height}` : "",
    medianMsToScreen: latency[latency.length >> 1],
    worstMsToScreen: latency[latency.length - 1],
    medianRenderMs: drafts.map((p) => p.renderMs).sort((a, b) => a - b)[drafts.length >> 1],
  }));
} finally {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
