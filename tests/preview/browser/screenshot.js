// docs/preview.md's picture of the page: skyfork preview over a night-sky plate,
// as a user would set it up. node screenshot.js OUT.png (run by
// scripts/preview-screenshot.sh).
"use strict";
const { execFileSync } = require("node:child_process");
const path = require("node:path");
const H = require("./harness.js");

(async () => {
  const out = path.resolve(process.argv[2] || "skyfork-preview.png");
  const dir = H.tempDir("screenshot");
  const plate = path.join(dir, "plate.png");
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i",
    "gradients=s=1280x720:c0=0x050a1e:c1=0x28355a:x0=0:y0=0:x1=0:y1=720:nb_colors=2",
    "-frames:v", "1", "-pix_fmt", "rgba", plate]);
  const server = await H.startPreview(["--input", plate, "--frames", "0-47", "--fps", "24", "--out", dir,
    "--set", "Lightning Type=Strike", "--set", "Origin=420,30", "--set", "Direction=820,700",
    "--set", "Composite on Original=on", "--set", "Forking=0.45", "--set", "Glow Radius=60"]);
  const browser = await H.launchBrowser();
  try {
    const { page } = await H.openPage(browser, server.url, { keepFirst: false });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.click("#zoom-fit");
    await page.fill("#crawl-rate", "1.2");
    await page.press("#crawl-rate", "Enter");
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 2);
    await page.fill("#frame", "30");
    await page.press("#frame", "Enter");
    await page.hover('.row[data-name="Forking"]');
    await page.waitForTimeout(800);
    await page.screenshot({ path: out });
    console.log(`wrote ${out}`);
  } finally {
    await browser.close();
    await server.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
