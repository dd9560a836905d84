// PNG files written by `skyfork render`, at the default and the extreme
// compression levels, decoded by chromium as a page decodes an image: every
// byte must equal the renderer's own pixels (--codec raw). WebGL reads the
// decoded image back without premultiplying it, which a 2D canvas would do
// and so lose the colours of faint pixels.
// Run by scripts/test-preview.sh; skips with a message where chromium,
// playwright-core or the built command is missing.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const H = require("./harness.js");

const skipReason = H.missing();
if (skipReason) console.log(`# skipping the browser tests: ${skipReason}`);

// Two 32-bit FNV-1a hashes, of the even and of the odd bytes: a digest of
// pixels that the page and the test compute alike (the page, on no site,
// has no crypto.subtle).
function digest(bytes) {
  let even = 0x811c9dc5, odd = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i += 2) {
    even = Math.imul(even ^ bytes[i], 16777619) >>> 0;
    if (i + 1 < bytes.length) odd = Math.imul(odd ^ bytes[i + 1], 16777619) >>> 0;
  }
  return `${even.toString(16)}:${odd.toString(16)}`;
}

// The digest of the image's straight RGBA bytes as chromium decodes it, top
// row first (the bytes themselves are slow to bring out of the page).
async function decodedDigest(page, file) {
  return page.evaluate(async ([base64, digestSource]) => {
    const digest = new Function(`return ${digestSource}`)();
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), {
      premultiplyAlpha: "none",
      colorSpaceConversion: "none",
    });
    const gl = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("webgl2");
    if (!gl) throw new Error("no WebGL 2 in this chromium");
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D,
      gl.getParameter(gl.TEXTURE_BINDING_2D), 0);
    const out = new Uint8Array(bitmap.width * bitmap.height * 4);
    // Texture row 0 is the image's first row and the framebuffer's row 0.
    gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return `${bitmap.width}x${bitmap.height} ${digest(out)}`;
  }, [fs.readFileSync(file).toString("base64"), digest.toString()]);
}

describe("PNG files of skyfork render in chromium", { skip: skipReason || false }, () => {
  let browser, page;
  before(async () => {
    browser = await H.launchBrowser();
    page = await (await browser.newContext()).newPage();
  });
  after(async () => {
    if (browser) await browser.close();
  });

  // Faint glows on a transparent layer (alpha of every value, colour under
  // low alpha), odd sizes, and a frame large enough for several IDAT chunks.
  const scenes = [
    { what: "faint glows, odd size", size: "211x97", args: ["--set", "Glow Radius=60", "--set", "Glow Opacity=40"] },
    { what: "a wide frame", size: "1600x900", args: ["--set", "Glow Radius=150", "--set", "Forking=0.8"] },
  ];
  for (const scene of scenes) {
    test(`${scene.what}: every level decodes to the rendered pixels`, async () => {
      const [width, height] = scene.size.split("x").map(Number);
      const args = ["render", "--quiet", "--size", scene.size, ...scene.args];
      const raw = execFileSync(H.SKYFORK, [...args, "--codec", "raw", "--out", "-"], { maxBuffer: 1 << 26 });
      assert.equal(raw.length, width * height * 4);
      const expected = `${scene.size} ${digest(raw)}`;
      const dir = H.tempDir("png");
      for (const level of ["-1", "0", "9"]) {
        const file = path.join(dir, `level${level}.png`);
        execFileSync(H.SKYFORK, [...args, "--png-compression", level, "--out", file]);
        assert.equal(await decodedDigest(page, file), expected, `level ${level}`);
      }
    });
  }
});
