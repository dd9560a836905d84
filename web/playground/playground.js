// The playground: the preview page's panel and point handles on the effect
// in WebAssembly, entirely in the browser. An image or a short video is
// decoded by the browser and lit in a worker; the way out is a PNG, a preset
// for `skyfork render --preset` and the `skyfork render` line. Opened from a
// file or any static server alike: the worker's code and the module are
// inside this page, so nothing is fetched.
import { keysOf as keysOfLook, lookNow, proposer, withChange, withCrawl, withKeyToggled } from "../../preview/web/look.js";
import { $, el, Panel } from "../../preview/web/panel.js";
import { bindFrameControls, Viewer } from "../../preview/web/viewer.js";

// ---- The worker --------------------------------------------------------------

// Made from the page's own text: a worker from a file:// URL is refused.
const worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" })));
const waiting = new Map();
let nextId = 1;
worker.onmessage = (event) => {
  const { id, ok, error, ...body } = event.data;
  const w = waiting.get(id);
  waiting.delete(id);
  if (ok) w.resolve(body);
  else w.reject(new Error(error));
};
function ask(type, message = {}, transfer = []) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, type, ...message }, transfer);
  });
}

function status(text, bad = false) {
  $("status").textContent = text;
  $("status").classList.toggle("bad", bad);
}

// ---- State -------------------------------------------------------------------

const S = {
  params: [], width: 1280, height: 720, fps: 25,
  values: {},   // committed: index -> text, every one accepted by the effect
  atFrame: {},  // the values at the current frame, keys applied
  live: {},     // values of a control being dragged, not yet committed
  keys: [],     // committed keys: {index, frame, value}
  frame: 0, frames: 100,
  footage: null,  // {name, kind: "image" | "video", exact, ...}
};
const keysOf = (index) => keysOfLook(S, index);
const shownNow = () => ({ ...S.atFrame, ...S.live });
let panel = null;
let viewer = null;
// For benchmarks and tests: pictures that reached the screen, the last one's facts.
window.skyforkPlayground = { pictures: 0, last: null, ready: false, seeks: { presented: 0, timedOut: 0 } };


// ---- Pictures ----------------------------------------------------------------

// Draft pictures while a control moves, about 960 pixels wide.
const draftFactor = () => Math.min(8, Math.max(2, Math.ceil(S.width / 960)));
const pictures = { seq: 0, shown: 0, busy: false, pending: null };

// The newest wish waits while a picture renders: the hand gets a steady
// stream of pictures, each of the latest values.
function requestPicture(draft, look = { ...lookNow(S), frame: S.frame }) {
  pictures.pending = { look, downsample: draft ? draftFactor() : 1, changedAt: performance.now() };
  if (!pictures.busy) renderNext();
}

async function renderNext() {
  const want = pictures.pending;
  pictures.pending = null;
  if (!want) return;
  pictures.busy = true;
  const seq = ++pictures.seq;
  try {
    const answer = await ask("frame", { look: want.look, downsample: want.downsample });
    if (answer.refusals) {
      showRefusals(answer.refusals);
    } else if (seq > pictures.shown) {
      pictures.shown = seq;
      viewer.draw($("picture"), new Uint8ClampedArray(answer.pixels), answer.width, answer.height, want.downsample);
      requestAnimationFrame(() => {
        const shownAt = performance.now();
        const s = window.skyforkPlayground;
        s.pictures++;
        s.last = { seq, downsample: want.downsample, width: answer.width, height: answer.height,
                   renderMs: answer.renderMs, ms: shownAt - want.changedAt, look: want.look };
        $("frame-info").textContent = `${answer.width}×${answer.height}${want.downsample > 1 ? " draft" : ""} · ` +
                                      `render ${answer.renderMs.toFixed(0)} ms · on screen ${s.last.ms.toFixed(0)} ms`;
      });
    }
  } catch (e) {
    status(e.message, true);
  } finally {
    pictures.busy = false;
    if (pictures.pending) renderNext();
  }
}

// ---- Changing values ---------------------------------------------------------


function change(index, text, { draft = false } = {}) {
  if (draft) {
    S.live[index] = text;
    viewer.placeHandles();
    requestPicture(true);
    return Promise.resolve(true);
  }
  delete S.live[index];
  return propose(() => withChange(S, index, text), index);
}


function showRefusals(refusals) {
  for (const r of panel.showRefusals(refusals)) status(r.message, true);
}

// The worker checks the look as --set and --key check it; on success it
// becomes the page's, and its picture is drawn.
// Changes are checked one after another, each built on what the one before left.
const propose = proposer((candidate, index) => commit(candidate, index));

async function commit(candidate, index = null) {
  const look = { ...candidate, frame: S.frame };
  const answer = await ask("look", look);
  if (answer.refusals.length) {
    panel.clearRefusals();
    showRefusals(answer.refusals);
    viewer.placeHandles();
    requestPicture(false);
    return false;
  }
  panel.clearRefusals();
  S.values = candidate.values;
  S.keys = candidate.keys;
  show(answer);
  requestPicture(false, look);
  return true;
}

// The values and states at the current frame, in the panel and on the handles.
function show(answer) {
  S.atFrame = answer.values;
  panel.applyStates(answer.states);
  viewer.applyStates(answer.states);
  for (const [i, text] of Object.entries(answer.values)) panel.showValue(Number(i), text);
  panel.markKeyed((index) => keysOf(index).length > 0);
  viewer.placeHandles();
}

function resetParam(index) {
  const p = S.params.find((q) => q.index === index);
  propose(() => ({ values: { ...S.values, [index]: p.default }, keys: S.keys.filter((k) => k.index !== index) }), index);
}

function defaults() {
  const values = {};
  for (const p of S.params) if (p.default !== undefined) values[p.index] = p.default;
  return values;
}

function toggleKey(index) {
  propose(() => withKeyToggled(S, index, panel.shownText(index)), index);
}

// A crawl is two keys: the value shown now at the first frame, and that plus
// rate × duration at the last.
function setCrawl(text) {
  const p = S.params.find((q) => q.id === "conductivity_state");
  const rate = Number(text);
  if (text !== "" && !(Number.isFinite(rate) && rate >= 0)) {
    showRefusals([{ index: p.index, message: `crawl rate "${text}": use a number of states per second, 0 or more` }]);
    return;
  }
  propose(() => withCrawl(S, p.index, text, rate, { first: 0, last: S.frames - 1, fps: S.fps }), p.index);
}

// ---- Time ----------------------------------------------------------------------

async function setFrame(f, { draft = false } = {}) {
  S.frame = Math.min(S.frames - 1, Math.max(0, f));
  $("time").value = S.frame;
  $("frame").value = S.frame;
  if (S.footage?.kind === "video") await showVideoFrame(S.frame);
  if (S.keys.length) {
    const answer = await ask("look", { values: S.values, keys: S.keys, frame: S.frame });
    if (!answer.refusals.length) show(answer);
  }
  requestPicture(draft);
}

function setupTimeline() {
  const t = $("time");
  bindFrameControls(t, $("frame"), setFrame, () => S.frame);
  $("fps").onchange = () => {
    const fps = Number($("fps").value);
    if (Number.isFinite(fps) && fps > 0 && fps <= 1000) {
      S.fps = fps;
      if (S.footage?.kind === "video") setFrames(Math.max(1, Math.floor(S.footage.video.duration * fps)));
    } else {
      $("fps").value = S.fps;
    }
  };
}

function setFrames(count) {
  S.frames = count;
  $("time").max = count - 1;
  $("time-range").textContent = `0–${count - 1}`;
  if (S.frame > count - 1) setFrame(count - 1);
}

// ---- Footage -------------------------------------------------------------------

// The layer the worker renders onto, and the plate under the picture.
async function useLayer(image) {
  $("plate").getContext("2d").putImageData(image, 0, 0);
  const data = image.data.buffer.slice(0);
  await ask("layer", { data, width: image.width, height: image.height }, [data]);
}

// What a canvas holds of a picture the browser decoded, without colour conversion.
function pixelsOf(source, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  ctx.drawImage(source, 0, 0);
  return ctx.getImageData(0, 0, width, height);
}

async function openFootage(file) {
  status(`Opening ${file.name}…`);
  try {
    if (file.type.startsWith("video/")) {
      const video = el("video", { muted: true, playsInline: true, preload: "auto", className: "source-video" });
      // In the page, out of sight: chromium may present (and call back
      // for) only the frames of a video it composites.
      S.footage?.video?.remove();
      document.body.append(video);
      video.src = URL.createObjectURL(file);
      await new Promise((resolve, reject) => {
        video.onloadeddata = resolve;
        video.onerror = () => reject(new Error(`${file.name}: this browser cannot decode the video`));
      });
      S.footage = { name: file.name, kind: "video", exact: false, video };
      await resize(video.videoWidth, video.videoHeight);
      setFrames(Math.max(1, Math.floor(video.duration * S.fps)));
      await showVideoFrame(S.frame);
    } else if (!(file.type === "image/png" && (await openPng(file)))) {
      const bitmap = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      S.footage = { name: file.name, kind: "image", exact: false };
      await resize(bitmap.width, bitmap.height);
      await useLayer(pixelsOf(bitmap, bitmap.width, bitmap.height));
      bitmap.close();
    }
    showSourceNote();
    $("backdrop").disabled = false;
    $("backdrop").value = "plate";
    $("stage").classList.remove("checker");
    status(`Lighting ${file.name} (${S.width}×${S.height}).`);
    requestPicture(false);
  } catch (e) {
    status(e.message || `${file.name}: this browser cannot decode it`, true);
  }
}

// What the pixels under the picture may not share with `skyfork render
// --input` on the same file: anything but a PNG the package reads itself
// comes through the browser's decoder (its own YUV to RGB for video and
// JPEG, the canvas's premultiplied rounding of half-transparent pixels).
// "" when the layer is the file's own pixels, or no file.
function sourceNote() {
  const f = S.footage;
  if (!f || f.exact) return "";
  return f.kind === "video"
    ? `${f.name}'s frames are this browser's decoding of it, whose YUV to RGB conversion is its own: ` +
      "skyfork render --input on the same file may differ from these pictures by a level or so."
    : `${f.name} was decoded by this browser, not read as skyfork render reads it: its colours may differ by ` +
      "a level or so, and half-transparent pixels are rounded, so skyfork render --input on the same file may " +
      "not make this picture exactly. An 8-bit PNG is read exactly.";
}

function showSourceNote() {
  const note = sourceNote();
  $("source-note").textContent = note;
  $("source-note").hidden = !note;
}

// A PNG read as the file holds it, its half-transparent pixels exactly as
// they are; false for a PNG only the browser can read.
async function openPng(file) {
  const bytes = await file.arrayBuffer();
  const answer = await ask("decodePng", { bytes }, [bytes]);
  if (answer.unsupported) return false;
  const { width, height } = answer;
  S.footage = { name: file.name, kind: "image", exact: true };
  await resize(width, height);
  await useLayer(new ImageData(new Uint8ClampedArray(answer.pixels), width, height));
  return true;
}

// The video's frame f: its middle, so rounding never lands on a neighbour.
async function showVideoFrame(f) {
  const video = S.footage.video;
  const time = Math.min(video.duration, (f + 0.5) / S.fps);
  if (Math.abs(video.currentTime - time) > 1e-6) await seek(video, time);
  await useLayer(pixelsOf(video, S.width, S.height));
}

// A seek that ends once the frame sought can be drawn. Chromium may fire
// 'seeked' before it presents that frame, and a canvas drawn from the video
// then gets the frame before; so the seek waits for the presentation too.
// A seek within the frame already shown presents nothing new: after
// kSamePictureMs without one, the frame shown is the one sought.
const kSamePictureMs = 150;
function seek(video, time) {
  return new Promise((resolve) => {
    let seeked = false, presented = !video.requestVideoFrameCallback, timer = 0;
    const done = () => {
      if (!seeked || !presented) return;
      clearTimeout(timer);
      resolve();
    };
    const seeks = window.skyforkPlayground.seeks;
    // Left waiting by a seek the timer ended, it comes with a later frame.
    video.requestVideoFrameCallback?.(() => {
      if (presented) return;
      presented = true;
      seeks.presented++;
      done();
    });
    video.onseeked = () => {
      seeked = true;
      if (!presented) {
        timer = setTimeout(() => {
          presented = true;
          seeks.timedOut++;
          done();
        }, kSamePictureMs);
      }
      done();
    };
    video.currentTime = time;
  });
}

// A new frame size: points stay where they are in pixels, and the panel's
// defaults follow the new frame.
async function resize(width, height) {
  const limit = 7680 * 4320;
  if (width * height > limit) throw new Error(`${width}×${height} is larger than the 7680×4320 the playground takes`);
  S.width = width;
  S.height = height;
  await ask("layer", { width, height });
  const before = defaults();
  const { params } = await ask("panel");
  S.params = params;
  // Values still at their defaults take the new frame's (points in percent of it).
  const now = defaults();
  for (const [index, text] of Object.entries(before)) if (S.values[index] === text) S.values[index] = now[index];
  viewer.setSize(width, height);
  viewer.fit();
  const look = { values: S.values, keys: S.keys, frame: S.frame };
  const answer = await ask("look", look);
  if (!answer.refusals.length) show(answer);
}

function setupDrop() {
  const vp = $("viewport");
  const has = (e) => [...(e.dataTransfer?.types || [])].includes("Files");
  vp.addEventListener("dragover", (e) => { if (has(e)) { e.preventDefault(); vp.classList.add("dropping"); } });
  vp.addEventListener("dragleave", () => vp.classList.remove("dropping"));
  vp.addEventListener("drop", (e) => {
    e.preventDefault();
    vp.classList.remove("dropping");
    const file = e.dataTransfer.files[0];
    if (file) openFootage(file);
  });
  $("open-footage").onchange = (e) => { if (e.target.files[0]) openFootage(e.target.files[0]); e.target.value = ""; };
}

// ---- The way out ---------------------------------------------------------------

function download(bytes, name, type) {
  const link = el("a", { href: URL.createObjectURL(new Blob([bytes], { type })), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const committed = () => ({ values: S.values, keys: S.keys, frame: S.frame });
const baseName = () => (S.footage ? S.footage.name.replace(/\.[^.]*$/, "") : "skyfork").replace(/[^A-Za-z0-9_-]/g, "_");

async function savePng() {
  try {
    const { bytes } = await ask("png", { look: committed() });
    download(bytes, `${baseName()}-lit-${S.frame}.png`, "image/png");
    status(`Saved frame ${S.frame} as a PNG.`);
  } catch (e) {
    status(e.message, true);
  }
}

async function savePreset() {
  try {
    const { text } = await ask("preset", { look: committed(), units: $("preset-units").value });
    download(text, "skyfork-preset.json", "application/json");
    status(S.keys.length ? "Saved the values; keys are not part of a preset (Save command has them)." : "Saved the preset.");
  } catch (e) {
    status(e.message, true);
  }
}

async function loadPreset(file) {
  try {
    const { values } = await ask("pagePreset", { text: await file.text(), source: file.name });
    if (await propose(() => ({ values, keys: S.keys }))) status(`Loaded ${file.name}.`);
  } catch (e) {
    status(e.message, true);
  }
}

async function saveCommand() {
  try {
    const { line } = await ask("command", { look: committed(), input: S.footage?.kind === "image" ? S.footage.name : "",
                                            out: `${baseName()}-lit.png` });
    // The saved line carries the note too: it is what is kept of the session.
    const note = sourceNote();
    const text = note ? `# ${note}\n${line}` : line;
    $("command-box").hidden = false;
    $("command-text").value = text;
    download(`${text}\n`, "skyfork-command.sh", "text/x-shellscript");
    const kept = note ? " (see the note under the picture)" : "";
    status(S.footage?.kind === "video"
      ? `Saved the command line; for the video, give it --input with your file and --frames${kept}.`
      : `Saved the command line: run it where the image is${kept}.`);
  } catch (e) {
    status(e.message, true);
  }
}

// ---- Start -----------------------------------------------------------------------

async function start() {
  viewer = new Viewer({ viewport: $("viewport"), stage: $("stage"), picture: $("picture"), zoomLevel: $("zoom-level"),
                        fitButton: $("zoom-fit"), zoom100Button: $("zoom-100") }, {
    pointsNow: shownNow,
    onDrag: (index, text, { draft }) => {
      if (draft) panel.showValue(index, text);
      change(index, text, { draft });
    },
  });
  const { params, look } = await ask("panel");
  S.params = params;
  S.values = defaults();
  panel = new Panel($("panel"), S.params, {
    change, reset: resetParam, toggleKey, crawl: setCrawl, pointShown: () => viewer.placeHandles(),
  }, { fps: () => S.fps });
  viewer.setSize(S.width, S.height);
  for (const p of S.params) if (p.kind === "point") viewer.addHandle(p);
  show(look);
  setupTimeline();
  setFrames(S.frames);
  setupDrop();
  $("backdrop").onchange = () => $("stage").classList.toggle("checker", $("backdrop").value === "checker");
  $("reset-all").onclick = () => propose(() => ({ values: defaults(), keys: [] }));
  $("save-png").onclick = savePng;
  $("save-preset").onclick = savePreset;
  $("save-command").onclick = saveCommand;
  $("load-preset").onchange = (e) => { if (e.target.files[0]) loadPreset(e.target.files[0]); e.target.value = ""; };
  viewer.fit();
  await setFrame(0);
  status("Drop an image or a short video on the frame, or tune the bolt on transparency.");
  window.skyforkPlayground.ready = true;
  document.body.dataset.ready = "1";
}

start().catch((e) => status(`the effect did not start: ${e.message}`, true));
