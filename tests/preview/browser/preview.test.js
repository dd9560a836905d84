// skyfork preview driven the way a user drives it: Debian's chromium, the
// page's own controls, and its results held against `skyfork render`.
// Run by scripts/test-preview.sh; skips with a message where chromium,
// playwright-core or the built command is missing.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const H = require("./harness.js");

const SIZE = "320x180";
const skipReason = H.missing();
if (skipReason) console.log(`# skipping the browser tests: ${skipReason}`);

describe("skyfork preview in chromium", { skip: skipReason || false }, () => {
  let server, browser, outFolder;
  before(async () => {
    outFolder = H.tempDir("out");
    server = await H.startPreview(["--size", SIZE, "--frames", "0-23", "--fps", "24", "--out", outFolder]);
    browser = await H.launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) assert.equal(await server.stop(), 0, "Ctrl-C should end the server with exit code 0");
  });

  const shownValue = (page, index) =>
    page.$eval(`#panel .row[data-index="${index}"]`, (row) =>
      [...row.querySelectorAll(".controls input[type=text], .controls select")].map((i) => i.value).join(","));

  // The renderer's frame for a line of arguments, decoded.
  function rendered(args, name) {
    const file = path.join(H.tempDir(name), "frame.png");
    H.render([...args, "--out", file]);
    return H.decodePng(file);
  }

  test("the panel lists every declared parameter, each group a section holding its own", async () => {
    const declared = JSON.parse(execFileSync(H.SKYFORK, ["params", "--json"], { encoding: "utf8" }));
    const { page, errors } = await H.openPage(browser, server.url);
    const shown = await page.$$eval("#panel [data-index]", (nodes) =>
      nodes.map((n) => ({
        index: Number(n.dataset.index),
        section: n.tagName === "DETAILS",
        inside: Number(n.parentElement.closest("details")?.dataset.index ?? -1),
      })));
    const expected = [];
    const open = [];
    for (const p of declared) {
      if (p.kind === "group-end") {
        open.pop();
        continue;
      }
      expected.push({ index: p.index, section: p.kind === "group-start", inside: open.length ? open.at(-1) : -1 });
      if (p.kind === "group-start") open.push(p.index);
    }
    assert.deepEqual(shown, expected);
    // Every control shows a value, and the labels are the effect's.
    for (const p of declared.filter((d) => d.kind === "checkbox"))
      assert.equal(await page.$eval(`.row[data-index="${p.index}"] .name`, (n) => n.textContent), p.label);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("the second point's label and state follow the lightning type", async () => {
    const { page } = await H.openPage(browser, server.url);
    const cases = [
      { type: "Vertical", label: "Not in Use", enabled: false },
      { type: "Omni", label: "Outer Radius", enabled: true },
      { type: "Strike", label: "Direction", enabled: true },
    ];
    for (const c of cases) {
      await page.selectOption('.row[data-index="1"] select', c.type);
      const row = '.row[data-index="3"]';
      await page.waitForFunction(
        ([sel, label]) => document.querySelector(`${sel} .name`).textContent === label, [row, c.label]);
      assert.equal(await page.$eval(row, (r) => !r.classList.contains("disabled")), c.enabled, c.type);
      assert.equal(await page.$eval(`${row} input`, (i) => !i.disabled), c.enabled, c.type);
      const handle = '.handle[data-index="3"]';
      assert.equal(await page.$eval(`${handle} span`, (s) => s.textContent), c.label, c.type);
      assert.equal(await page.$eval(handle, (h) => !h.classList.contains("disabled")), c.enabled, c.type);
    }
    await page.context().close();
  });

  test("dragging the origin changes the frame, which equals skyfork render for the values shown", async () => {
    const { page, first: before } = await H.openPage(browser, server.url);
    const box = await page.$eval('.handle[data-index="2"]', (h) => {
      const r = h.getBoundingClientRect();
      return { x: r.left, y: r.top };
    });
    const drafts = [];
    page.on("response", (r) => {
      if (r.url().endsWith("/api/frame") && JSON.parse(r.request().postData()).downsample > 1) drafts.push(r.status());
    });
    const after = await H.nextFullPicture(page, async () => {
      await page.mouse.move(box.x, box.y);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) await page.mouse.move(box.x - 15 * i, box.y + 8 * i);
      await page.mouse.up();
    });
    assert.ok(drafts.length > 0, "no draft pictures while dragging");
    const origin = await shownValue(page, 2);
    assert.notEqual(origin, before.request.values["2"], "the origin did not move");
    assert.equal(after.request.values["2"], origin, "the picture is not of the values shown");
    assert.notDeepEqual(after.rgba, before.rgba, "the frame did not change");
    const want = rendered(["--size", SIZE, "--set", `Origin=${origin}`], "drag");
    assert.equal(H.compareImages(after, want), "");
    await page.context().close();
  });

  test("a keyed point dragged at another frame gets a key there, and the frames between move", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.click('.row[data-index="2"] .key');  // Origin keyed at frame 0 where it stands
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 1);
    // At frame 20 before the hand moves: its picture is asked for once the
    // keys are looked up, which must not land in the middle of the drag.
    await H.nextFullPicture(page, async () => {
      await page.fill("#frame", "20");
      await page.press("#frame", "Enter");
    }, (body) => body.frame === 20);
    const box = await page.$eval('.handle[data-index="2"]', (h) => {
      const r = h.getBoundingClientRect();
      return { x: r.left, y: r.top };
    });
    const drafts = [];
    const listen = (r) => r.url().endsWith("/api/frame") && drafts.push(JSON.parse(r.postData()));
    page.on("request", listen);
    const dragged = await H.nextFullPicture(page, async () => {
      await page.mouse.move(box.x, box.y);
      await page.mouse.down();
      for (let i = 1; i <= 5; i++) await page.mouse.move(box.x + 30 * i, box.y + 20 * i);
      await page.mouse.up();
    }, (body) => body.keys.length === 2);
    page.off("request", listen);
    // While dragging, the pictures show the point where the hand is: a key here.
    assert.ok(drafts.some((d) => d.downsample > 1 && d.keys.some((k) => k.frame === 20)), "drafts ignore the drag");
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 2);
    const keys = dragged.request.keys.map((k) => `${k.frame}=${k.value}`).sort();
    assert.equal(keys[0], `0=${dragged.request.values["2"]}`);
    assert.equal(keys[1], `20=${await shownValue(page, 2)}`);
    // Halfway, the origin is halfway, in the renderer too.
    const between = await H.nextFullPicture(page, async () => {
      await page.fill("#frame", "10");
      await page.press("#frame", "Enter");
    }, (body) => body.frame === 10);
    const args = ["--size", SIZE, "--frames", "10"];
    for (const k of dragged.request.keys) args.push("--key", `Origin@${k.frame}=${k.value}`);
    assert.equal(H.compareImages(between, rendered(args, "keyed")), "");
    await page.context().close();
  });

  test("a saved preset rendered by skyfork render equals the page's frame", async () => {
    const { page } = await H.openPage(browser, server.url);
    const set = async (index, value) => {
      const field = `.row[data-index="${index}"] .controls input[type=text]`;
      return H.nextFullPicture(page, async () => {
        await page.fill(field, value);
        await page.press(field, "Enter");
      }, (body) => body.values[String(index)] === value);
    };
    await page.selectOption('.row[data-index="1"] select', "Two-Way Strike");
    await set(17, "0.6");
    const shown = await set(11, "31.5");
    const save = async (units) => {
      await page.selectOption("#preset-units", units);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-preset")]);
      const file = path.join(H.tempDir("preset"), `look-${units}.json`);
      await download.saveAs(file);
      return file;
    };
    const inPixels = await save("pixels");
    assert.equal(H.compareImages(shown, rendered(["--size", SIZE, "--preset", inPixels], "preset")), "");
    // Points in percent of the frame render and read back as the same look.
    const inPercent = await save("percent");
    assert.deepEqual(JSON.parse(fs.readFileSync(inPercent, "utf8"))["Origin"], ["45%", "5%"]);
    assert.equal(H.compareImages(shown, rendered(["--size", SIZE, "--preset", inPercent], "percent")), "");
    await page.click("#reset-all");
    const reloaded = await H.nextFullPicture(page, () => page.setInputFiles("#load-preset", inPercent),
                                             (body) => body.values["17"] === "0.6");
    assert.equal(H.compareImages(reloaded, shown), "");

    // And the preset loads back into the page as the same look.
    const preset = path.join(H.tempDir("load"), "look.json");
    fs.writeFileSync(preset, JSON.stringify({ "Lightning Type": "Omni", "Outer Radius": [100, 50], Forking: 0.1 }));
    const loaded = await H.nextFullPicture(page, () => page.setInputFiles("#load-preset", preset),
                                           (body) => body.values["3"] === "100,50");
    assert.equal(await shownValue(page, 3), "100,50");
    assert.equal(H.compareImages(loaded, rendered(["--size", SIZE, "--preset", preset], "loaded")), "");
    await page.context().close();
  });

  test("a preset saved with keys and a crawl renders in skyfork render the page's frames, and loads back", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.selectOption('.row[data-index="1"] select', "Strike");
    await page.fill("#crawl-rate", "2.4");
    await page.press("#crawl-rate", "Enter");
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 2);
    // Core Opacity keyed at frame 0 as it stands and at frame 20 at 35.
    await page.click('.row[data-index="7"] .key');
    const at = (frame) => H.nextFullPicture(page, async () => {
      await page.fill("#frame", String(frame));
      await page.press("#frame", "Enter");
    }, (body) => body.frame === frame);
    await at(20);
    const opacity = '.row[data-index="7"] .controls input[type=text]';
    await H.nextFullPicture(page, async () => {
      await page.fill(opacity, "35");
      await page.press(opacity, "Enter");
    }, (body) => body.keys.some((k) => k.index === 7 && k.frame === 20 && k.value === "35"));
    const shown = { 7: await at(7), 17: await at(17) };
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-preset")]);
    const file = path.join(H.tempDir("animated"), "look.json");
    await download.saveAs(file);
    const saved = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.equal(saved["Preset Version"], 2);
    assert.equal(saved["Crawl"], 2.4);
    assert.deepEqual(saved["Keys"]["Core Opacity"].map((k) => k[0]), [0, 20]);
    assert.equal(saved["Keys"]["Conductivity State"], undefined, "the crawl is saved as a crawl");
    const dir = H.tempDir("animated-render");
    H.render(["--size", SIZE, "--frames", "0-23", "--fps", "24", "--preset", file, "--out", path.join(dir, "f_%02d.png")]);
    for (const f of [7, 17])
      assert.equal(H.compareImages(shown[f], H.decodePng(path.join(dir, `f_${String(f).padStart(2, "0")}.png`))), "",
                   `frame ${f}`);
    // Loaded into a fresh page: the same frames, the crawl shown as a crawl.
    await page.click("#reset-all");
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 0);
    await page.setInputFiles("#load-preset", file);
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 3);
    assert.equal(await page.$eval("#crawl-rate", (i) => i.value), "2.4");
    const reloaded = await H.nextFullPicture(page, async () => {
      await page.fill("#frame", "16");
      await page.press("#frame", "Enter");
    }, (body) => body.frame === 16 && body.keys.length === 4);
    assert.equal(H.compareImages(reloaded, H.decodePng(path.join(dir, "f_16.png"))), "");
    await page.context().close();
  });

  test("Copy command gives the whole range Render writes, keys included, and runs in a shell", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.fill("#crawl-rate", "2.4");
    await page.press("#crawl-rate", "Enter");
    await page.waitForFunction(() => document.querySelectorAll(".key-mark").length === 2);
    const shown = await H.nextFullPicture(page, async () => {
      await page.fill("#frame", "13");
      await page.press("#frame", "Enter");
    }, (body) => body.frame === 13);
    await page.fill("#render-name", "copied");
    await page.click("#copy-command");
    await page.waitForFunction(() => document.querySelector("#command-text").value !== "");
    const line = await page.$eval("#command-text", (t) => t.value);
    assert.ok(line.includes(" --frames 0-23 --fps 24 --out "), line);
    assert.ok(line.endsWith("/copied_%04d.png"), line);
    assert.match(line, /--key 'Conductivity State@0=0' --key 'Conductivity State@23=2\.3'/);
    const run = spawnSync("sh", ["-c", line], { cwd: H.tempDir("command"), encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stderr.includes("warning"), false, run.stderr);
    assert.equal(H.compareImages(shown, H.decodePng(path.join(outFolder, "copied_0013.png"))), "");
    await page.context().close();
  });

  test("a refused value shows the renderer's message beside its control and changes nothing", async () => {
    const { page } = await H.openPage(browser, server.url);
    const cases = [
      { index: 7, text: "500", message: 'value 500 for "Core Opacity" is out of range: use 0 to 100',
        rendered: "Core Opacity=500" },
      { index: 11, text: "wide", message: 'bad value "wide" for "Glow Radius": use a number 1 to 400',
        rendered: "Glow Radius=wide" },
      { index: 22, text: "2.5", message: 'value 2.5 for "Complexity" is not a whole number', rendered: "Complexity=2.5" },
      { index: 2, text: "1e9", message: 'value 1000000000 for "Origin" is out of range', rendered: "Origin=1e9" },
    ];
    for (const c of cases) {
      const field = `.row[data-index="${c.index}"] .controls input[type=text]`;
      const before = await page.evaluate(() => window.skyforkPreview.pictures);
      const frames = [];
      // Pictures the server sent; a refused value may be asked for, never drawn.
      const listen = (r) =>
        r.url().endsWith("/api/frame") && r.status() === 200 && frames.push(JSON.parse(r.request().postData()));
      page.on("response", listen);
      await page.fill(field, c.text);
      await page.press(field, "Enter");
      const refusal = `.row[data-index="${c.index}"] .refusal`;
      await page.waitForSelector(`${refusal}:not([hidden])`);
      assert.ok((await page.$eval(refusal, (r) => r.textContent)).startsWith(c.message), c.text);
      await page.waitForTimeout(150);
      page.off("response", listen);
      for (const f of frames) assert.ok(!f.values[String(c.index)].startsWith(c.text), "the refused value was rendered");
      await page.click("#copy-command");
      await page.waitForFunction(() => document.querySelector("#command-text").value !== "");
      assert.ok(!(await page.$eval("#command-text", (t) => t.value)).includes(c.rendered), c.text);
      await page.$eval("#command-text", (t) => (t.value = ""));
      assert.ok((await page.evaluate(() => window.skyforkPreview.pictures)) >= before);
    }
    await page.context().close();
  });

  test("a field being typed in keeps its text while an earlier change is answered", async () => {
    const { page } = await H.openPage(browser, server.url);
    // The server's answers held back, as on a busy machine, so the answer to
    // x arrives while y is half typed.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route("**/api/look", async (route) => { await held; await route.continue(); });
    const field = (n) => `#panel .row[data-index="2"] .controls input >> nth=${n}`;
    await page.fill(field(0), "31");
    await page.press(field(0), "Enter");
    await page.fill(field(1), "47");
    const answered = page.waitForResponse((r) => r.url().endsWith("/api/look"));
    release();
    await answered;
    assert.equal(await page.inputValue(field(1)), "47");
    await page.unroute("**/api/look");
    await page.press(field(1), "Enter");
    await page.click("#copy-command");
    await page.waitForFunction(() => / --set Origin=31,47 /.test(document.querySelector("#command-text").value));
    await page.context().close();
  });

  test("Render writes the range into the output folder, showing progress", async () => {
    const { page } = await H.openPage(browser, server.url);
    await page.fill("#render-name", "take");
    await page.selectOption("#render-format", "png");
    await page.fill("#render-first", "2");
    await page.fill("#render-last", "5");
    await page.click("#render-start");
    await page.waitForFunction(() => document.querySelector("#render-status").dataset.state === "done", null,
                               { timeout: 30000 });
    assert.equal(await page.$eval("#render-progress", (p) => p.value), 1);
    const written = fs.readdirSync(outFolder).filter((f) => f.startsWith("take_")).sort();
    assert.deepEqual(written, ["take_0002.png", "take_0003.png", "take_0004.png", "take_0005.png"]);
    // The same name again is kept unless Replace is ticked; then it is rendered over.
    const before = fs.statSync(path.join(outFolder, "take_0002.png")).mtimeMs;
    await page.click("#render-start");
    await page.waitForFunction(() => /exists: tick Replace/.test(document.querySelector("#render-status").textContent));
    await page.check("#render-replace");
    await page.fill("#render-last", "3");
    await page.click("#render-start");
    await page.waitForFunction(() => document.querySelector("#render-status").dataset.state === "done", null,
                               { timeout: 30000 });
    assert.notEqual(fs.statSync(path.join(outFolder, "take_0002.png")).mtimeMs, before);
    // A file the page did not make stays, Replace or not.
    fs.writeFileSync(path.join(outFolder, "mine.gif"), "someone's file");
    await page.fill("#render-name", "mine");
    await page.selectOption("#render-format", "gif");
    await page.click("#render-start");
    await page.waitForFunction(() => /not rendered by this page/.test(document.querySelector("#render-status").textContent));
    assert.equal(fs.readFileSync(path.join(outFolder, "mine.gif"), "utf8"), "someone's file");
    await page.uncheck("#render-replace");
    // Without sound in the input there is none to offer.
    assert.equal(await page.$eval("#render-sound", (c) => c.disabled), true);
    // A video through the renderer's encoder, its progress frame by frame.
    await page.fill("#render-name", "clip");
    await page.selectOption("#render-format", "webm");
    await page.click("#render-start");
    await page.waitForFunction(() => document.querySelector("#render-status").dataset.state === "done", null,
                               { timeout: 60000 });
    assert.ok(fs.statSync(path.join(outFolder, "clip.webm")).size > 0);
    // A name that would leave the folder never reaches the renderer.
    await page.fill("#render-name", "../escape");
    await page.click("#render-start");
    await page.waitForFunction(() => /letters, digits/.test(document.querySelector("#render-status").textContent));
    await page.context().close();
  });

  test("foreign hosts, other sites and oversized bodies are refused", async () => {
    const send = (method, reqPath, headers, body) =>
      new Promise((resolve, reject) => {
        const req = http.request({ host: "127.0.0.1", port: server.port, method, path: reqPath, headers }, (res) => {
          res.resume();
          res.on("end", () => resolve(res.statusCode));
        });
        req.on("error", reject);
        req.end(body);
      });
    const host = `127.0.0.1:${server.port}`;
    const json = { "Content-Type": "application/json" };
    const cases = [
      { what: "the page", method: "GET", path: "/", headers: { Host: host }, status: 200 },
      { what: "a new page", method: "POST", path: "/api/session", headers: { Host: host, ...json }, body: "{}", status: 200 },
      { what: "DNS rebinding", method: "GET", path: "/", headers: { Host: `rebind.example:${server.port}` }, status: 403 },
      { what: "another site's page", method: "POST", path: "/api/session",
        headers: { Host: host, Origin: "http://evil.example", ...json }, body: "{}", status: 403 },
      { what: "a cross-site fetch", method: "POST", path: "/api/session",
        headers: { Host: host, "Sec-Fetch-Site": "cross-site", ...json }, body: "{}", status: 403 },
      { what: "a form post", method: "POST", path: "/api/session",
        headers: { Host: host, "Content-Type": "text/plain" }, body: "{}", status: 415 },
      { what: "no page token", method: "POST", path: "/api/frame", headers: { Host: host, ...json }, body: "{}", status: 401 },
      { what: "an oversized body", method: "POST", path: "/api/session",
        headers: { Host: host, ...json }, body: "x".repeat(300 * 1024), status: 413 },
      { what: "another method", method: "PUT", path: "/api/session", headers: { Host: host, ...json }, body: "{}", status: 405 },
    ];
    for (const c of cases) assert.equal(await send(c.method, c.path, c.headers, c.body), c.status, c.what);

    // A real page on another origin trying its luck.
    const site = http.createServer((req, res) => {
      res.setHeader("Content-Type", "text/html");
      res.end(`<script>
        fetch("${server.url}api/session", { method: "POST", mode: "no-cors", body: "{}" });
        fetch("${server.url}api/session", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" }).catch(() => {});
      </script>`);
    });
    await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
    const context = await browser.newContext();
    const page = await context.newPage();
    const answers = [];
    page.on("response", (r) => r.url().includes("/api/") && answers.push(r.status()));
    page.on("requestfailed", (r) => r.url().includes("/api/") && answers.push("blocked"));
    await page.goto(`http://localhost:${site.address().port}/`);
    await page.waitForTimeout(500);
    site.close();
    await context.close();
    assert.ok(answers.length >= 1);
    for (const a of answers) assert.ok(a === 403 || a === 405 || a === "blocked", `the server answered ${a}`);
  });

  test("the timeline covers the plate's frames, each rendered over its own plate frame", async () => {
    const dir = H.tempDir("plates");
    const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", ...args]);
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=160x90:r=10:d=0.5,format=rgba", "-start_number", "1",
           path.join(dir, "seq_%04d.png"));
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=160x90:r=10:d=0.6", "-pix_fmt", "yuv444p", "-c:v", "libx264", "-crf", "0",
           path.join(dir, "clip.mp4"));
    const cases = [
      { input: path.join(dir, "seq_%04d.png"), first: 1, last: 5, visit: [4, 2, 5] },
      // A video decodes forwards: going back starts it again.
      { input: path.join(dir, "clip.mp4"), first: 0, last: 5, visit: [3, 1, 4] },
    ];
    for (const c of cases) {
      const plateServer = await H.startPreview(["--input", c.input, "--set", "Composite on Original=on"]);
      try {
        const { page } = await H.openPage(browser, plateServer.url);
        assert.deepEqual(await page.$eval("#time", (t) => [Number(t.min), Number(t.max)]), [c.first, c.last], c.input);
        for (const frame of c.visit) {
          const shown = await H.nextFullPicture(page, async () => {
            await page.fill("#frame", String(frame));
            await page.press("#frame", "Enter");
          }, (body) => body.frame === frame);
          const want = rendered(["--input", c.input, "--set", "Composite on Original=on", "--frames", String(frame)],
                                "plate");
          assert.equal(H.compareImages(shown, want), "", `${path.basename(c.input)} frame ${frame}`);
        }
        await page.context().close();
      } finally {
        await plateServer.stop();
      }
    }
  });

  test("Play keeps the clip's clock, with plates and pictures at draft size", async () => {
    const dir = H.tempDir("play");
    const clip = path.join(dir, "clip.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4", "-c:v", "libx264", clip]);
    const playServer = await H.startPreview(["--input", clip]);
    try {
      const { page } = await H.openPage(browser, playServer.url);
      const asked = [];
      const listen = (r) => {
        if (r.url().includes("/api/plate")) asked.push(Number(new URL(r.url()).searchParams.get("downsample")));
        else if (r.url().endsWith("/api/frame")) asked.push(JSON.parse(r.postData()).downsample);
      };
      page.on("request", listen);
      const played = await page.evaluate(async () => {
        document.querySelector("#play").click();
        await new Promise((r) => setTimeout(r, 1500));
        const { from, start } = window.skyforkPreview.playing;
        const elapsed = performance.now() - start;
        const frame = Number(document.querySelector("#frame").value);
        return { from, elapsed, frame };
      });
      page.off("request", listen);
      await page.click("#play");  // pause: the full-size picture of where it stopped
      // The frame due by the clock (25 fps), within a few screen refreshes.
      const due = played.from + Math.floor((played.elapsed * 25) / 1000);
      assert.ok(Math.abs(played.frame - due) <= 3, `at ${played.elapsed.toFixed(0)} ms showed ${played.frame}, due ${due}`);
      assert.ok(asked.length > 10, `only ${asked.length} requests while playing`);
      assert.ok(asked.every((d) => d === 2), `sizes asked while playing: ${[...new Set(asked)]}`);
      await page.context().close();
    } finally {
      await playServer.stop();
    }
  });

  test("over a clip the page composites on it, and Render carries the clip's sound when asked", async () => {
    const dir = H.tempDir("sound");
    const clip = path.join(dir, "clip.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "testsrc=s=160x90:r=10:d=1", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                            "-shortest", clip]);
    const out = H.tempDir("sound-out");
    const soundServer = await H.startPreview(["--input", clip, "--out", out]);
    try {
      const { page, first } = await H.openPage(browser, soundServer.url);
      assert.equal(await page.$eval('.row[data-index="20"] input[type=checkbox]', (c) => c.checked), true,
                   "Composite on Original starts on over a plate");
      assert.equal(H.compareImages(first, rendered(["--input", clip, "--set", "Composite on Original=on",
                                                    "--frames", "0"], "over")), "");
      await page.fill("#render-name", "loud");
      await page.selectOption("#render-format", "gif");
      assert.equal(await page.$eval("#render-sound", (c) => c.disabled), true, "a GIF holds no sound");
      await page.selectOption("#render-format", "mp4");
      await page.check("#render-sound");
      await page.click("#render-start");
      await page.waitForFunction(() => document.querySelector("#render-status").dataset.state === "done", null,
                                 { timeout: 60000 });
      const streams = execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                               path.join(out, "loud.mp4")], { encoding: "utf8" });
      assert.deepEqual(streams.trim().split("\n").sort(), ["audio", "video"]);
      await page.context().close();
    } finally {
      await soundServer.stop();
    }
  });
});

describe("skyfork preview on the command line", { skip: fs.existsSync(H.SKYFORK) ? false : "no skyfork binary" }, () => {
  test("bad options are refused with exit code 2 and one line saying why", async () => {
    const dir = H.tempDir("options");
    const file = path.join(dir, "not-a-folder");
    fs.writeFileSync(file, "x");
    const taken = await H.startPreview(["--size", "64x36"]);
    try {
      const cases = [
        { args: ["--input", "a.png", "--size", "64x36"], says: "--input and --size both given" },
        { args: ["--size", "64x36", "--out", file], says: "must be a folder you can write to" },
        { args: ["--size", "64x36", "--port", "70000"], says: "--port 70000 is out of range" },
        { args: ["--size", "64x36", "--port", String(taken.port)], says: "cannot listen on 127.0.0.1 port" },
        { args: ["--size", "64x36", "--set", "Core Opacity=500"], says: "out of range: use 0 to 100" },
        { args: ["--size", "64x36", "--key", "Lightning Type@3=Omni"], says: "cannot be animated" },
        { args: ["--size", "64x36", "--fps", "2000"], says: "--fps 2000 is out of range" },
        { args: ["--input", path.join(dir, "missing.png")], says: "missing.png" },
      ];
      for (const c of cases) {
        const run = spawnSync(H.SKYFORK, ["preview", ...c.args], { encoding: "utf8", timeout: 10000 });
        assert.equal(run.status, 2, `${c.args.join(" ")}: ${run.stderr}`);
        assert.ok(run.stderr.includes(c.says), `${c.args.join(" ")}: ${run.stderr}`);
        assert.equal(run.stderr.trim().split("\n").length, 1, run.stderr);
      }
    } finally {
      assert.equal(await taken.stop(), 0);
    }
  });
});
