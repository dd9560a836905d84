// The package as a site uses it: served as it is by a static server on
// loopback, imported by a page's module script and by a module worker in
// Debian's chromium; each renders an ImageData equal to the frame the
// module renders under Node for the same values.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { join, normalize } from "node:path";
import { after, before, test } from "node:test";

import { difference, packageDir, Skyfork } from "./support.js";

const require = createRequire(import.meta.url);
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
let skip = "";
if (!existsSync(chromiumPath)) skip = `no chromium at ${chromiumPath} (apt-get install chromium, or set CHROMIUM)`;
try {
  require.resolve("playwright-core");
} catch {
  skip ||= "playwright-core is not installed (scripts/test-web.sh installs it)";
}

const LOOK = [["Lightning Type", "Breaking"], ["Glow Color", "#FF40C0"], ["Forking", 0.6], ["Origin", [20, 10]]];
const RENDER = `
  const fx = await Skyfork.load();
  for (const [name, value] of ${JSON.stringify(LOOK)}) fx.set(name, value);
  const picture = fx.render({ width: 96, height: 54 }, 0);
  const answer = { imageData: picture instanceof ImageData, width: picture.width, height: picture.height,
                   data: Array.from(picture.data) };
`;
const pages = {
  "/index.html": `<!doctype html><script type="module">
    import { Skyfork } from "./skyfork.js";
    ${RENDER}
    window.fromPage = answer;
    const worker = new Worker("./worker.js", { type: "module" });
    worker.onmessage = (e) => { window.fromWorker = e.data; };
  </script>`,
  "/worker.js": `import { Skyfork } from "./skyfork.js";
    ${RENDER}
    postMessage(answer);`,
};
const types = { ".html": "text/html", ".js": "text/javascript", ".json": "application/json" };

let server, base, browser;
before(async () => {
  if (skip) return;
  // The package's files as they are, and the two test pages; nothing else.
  server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    const body = pages[path] ?? (/^\/[\w.-]+$/.test(path) && existsSync(join(packageDir, path))
      ? readFileSync(join(packageDir, path)) : null);
    if (body === null) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.slice(path.lastIndexOf("."))] || "application/octet-stream" });
    res.end(body);
  });
  server.requestTimeout = 10000;
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  const { chromium } = require("playwright-core");
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--disable-gpu"] });
});
after(async () => {
  await browser?.close();
  server?.close();
});

test("a page and a module worker import the package and render Node's frame", { skip: skip || false }, async () => {
  const fx = await Skyfork.load();
  for (const [name, value] of LOOK) fx.set(name, value);
  const expected = fx.render({ width: 96, height: 54 }, 0);
  fx.dispose();

  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => window.fromPage && window.fromWorker, null, { timeout: 30000 });
  for (const where of ["fromPage", "fromWorker"]) {
    const got = await page.evaluate((w) => window[w], where);
    assert.equal(got.imageData, true, `${where}: an ImageData`);
    assert.equal(difference({ ...got, data: Uint8Array.from(got.data) }, expected), "", where);
  }
  assert.deepEqual(errors, []);
});
