// The preview page: the effect's panel, a viewer with the two points as
// handles, a timeline with keys, and the way out (presets, the command line,
// a render to a file). Every value is checked by the server exactly as
// `skyfork render --set` checks it; the page only shows what it is told.
import { CRAWL, PARAM_HELP, TYPE_HELP } from "./help.js";

const $ = (id) => document.getElementById(id);
const el = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
};

// ---- Talking to the server ---------------------------------------------------

let page = "";
async function api(method, path, body) {
  const headers = { "X-Skyfork-Page": page };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  if (res.status === 401) {
    status("This page was closed by the server (too many pages open); reloading.", true);
    setTimeout(() => location.reload(), 1500);
    throw new Error("page closed");
  }
  return res;
}

function status(text, bad = false) {
  $("status").textContent = text;
  $("status").classList.toggle("bad", bad);
}

// ---- State -------------------------------------------------------------------

const S = {
  params: [], byIndex: new Map(), width: 0, height: 0,
  time: { first: 0, last: 0, fps: 25 },
  values: {},       // committed: index -> text, every one accepted by the server
  atFrame: {},      // the values at the current frame, keys applied
  live: {},         // values of a control being dragged, not yet committed
  keys: [],         // committed keys: {index, frame, value}
  frame: 0,
  plate: false,
  crawlRate: "",
};
const rows = new Map();     // index -> row elements
const handles = new Map();  // point index -> handle element

const paramNamed = (name) => S.params.find((p) => p.name === name);
const keysOf = (index) => S.keys.filter((k) => k.index === index);
// What a picture of the current frame is asked with: the committed values
// and keys, a control being dragged put in (as its key at this frame when the
// parameter is keyed).
function lookNow() {
  const values = { ...S.values };
  let keys = S.keys;
  for (const [index, text] of Object.entries(S.live)) {
    const i = Number(index);
    if (keysOf(i).length) {
      keys = [...keys.filter((k) => !(k.index === i && k.frame === S.frame)), { index: i, frame: S.frame, value: text }];
    } else {
      values[i] = text;
    }
  }
  return { values, keys };
}
// The values the frame shows: keys applied, a dragged control's own.
const shownNow = () => ({ ...S.atFrame, ...S.live });

// ---- Pictures ----------------------------------------------------------------

// Draft pictures while a control moves, about 960 pixels wide.
const draftFactor = () => Math.min(8, Math.max(2, Math.ceil(S.width / 960)));

const view = { zoom: 1, x: 0, y: 0 };
const pictures = { seq: 0, shown: 0, inFlight: null, pending: null, changedAt: 0 };
// For benchmarks and tests: when the last picture reached the screen.
window.skyforkPreview = { pictures: 0, last: null };

// The picture of the page's values, or of candidate values and keys not yet
// committed.
function requestPicture(draft, candidate = null) {
  const want = {
    ...(candidate || lookNow()),
    frame: S.frame, downsample: draft ? draftFactor() : 1, changedAt: performance.now(),
  };
  // While a draft is on its way the next one waits, so the hand gets a
  // steady stream of pictures; anything else goes now and the server cancels
  // whatever it was still rendering for this page.
  if (draft && pictures.inFlight && pictures.inFlight.draft) {
    pictures.pending = want;
    return;
  }
  pictures.pending = null;
  sendPicture(want);
}

async function sendPicture(want) {
  const seq = ++pictures.seq;
  pictures.inFlight = { seq, draft: want.downsample > 1 };
  const { changedAt, ...body } = want;
  let res;
  try {
    res = await api("POST", "/api/frame", body);
    if (res.ok) {
      const width = Number(res.headers.get("X-Frame-Width"));
      const height = Number(res.headers.get("X-Frame-Height"));
      const bytes = new Uint8ClampedArray(await res.arrayBuffer());
      if (seq > pictures.shown) {
        pictures.shown = seq;
        drawPicture(bytes, width, height, want.downsample);
        const renderMs = Number(res.headers.get("X-Render-Ms"));
        requestAnimationFrame(() => {
          const shownAt = performance.now();
          window.skyforkPreview.pictures++;
          window.skyforkPreview.last = { seq, downsample: want.downsample, width, height, renderMs, shownAt,
                                         ms: shownAt - changedAt };
          $("frame-info").textContent =
            `${width}×${height}${want.downsample > 1 ? " draft" : ""} · render ${renderMs.toFixed(0)} ms · on screen ${(shownAt - changedAt).toFixed(0)} ms`;
        });
      }
    } else if (res.status === 422) {
      showRefusals((await res.json()).refusals);
    } else if (res.status !== 409) {
      status((await res.json()).error || `the server answered ${res.status}`, true);
    }
  } catch (e) {
    if (e.message !== "page closed") status(`lost the server: ${e.message}`, true);
  } finally {
    if (pictures.inFlight && pictures.inFlight.seq === seq) pictures.inFlight = null;
    if (!pictures.inFlight && pictures.pending) {
      const next = pictures.pending;
      pictures.pending = null;
      sendPicture(next);
    }
  }
}

const scratch = document.createElement("canvas");
function drawPicture(bytes, width, height, downsample) {
  const canvas = $("picture");
  const ctx = canvas.getContext("2d");
  const image = new ImageData(bytes, width, height);
  if (downsample === 1) {
    ctx.putImageData(image, 0, 0);
    return;
  }
  scratch.width = width;
  scratch.height = height;
  scratch.getContext("2d").putImageData(image, 0, 0);
  ctx.clearRect(0, 0, S.width, S.height);
  ctx.imageSmoothingEnabled = true;
  // Draft pixel (x, y) is frame pixel (x*N, y*N).
  ctx.drawImage(scratch, 0, 0, width, height, 0, 0, width * downsample, height * downsample);
}

let plateShown = -1;
async function showPlate() {
  if (!S.plate || plateShown === S.frame) return;
  const frame = S.frame;
  const downsample = Math.min(8, Math.max(1, Math.ceil(S.width / 1920)));
  const res = await api("GET", `/api/plate?frame=${frame}&downsample=${downsample}`);
  if (!res.ok) return status((await res.json()).error, true);
  const width = Number(res.headers.get("X-Frame-Width"));
  const height = Number(res.headers.get("X-Frame-Height"));
  const image = new ImageData(new Uint8ClampedArray(await res.arrayBuffer()), width, height);
  const c = document.createElement("canvas");
  c.width = width;
  c.height = height;
  c.getContext("2d").putImageData(image, 0, 0);
  const ctx = $("plate").getContext("2d");
  ctx.clearRect(0, 0, S.width, S.height);
  ctx.drawImage(c, 0, 0, width, height, 0, 0, width * downsample, height * downsample);
  plateShown = frame;
}

// ---- Zoom and pan --------------------------------------------------------------

function applyView() {
  $("stage").style.transform = `translate(${view.x}px, ${view.y}px) scale(${view.zoom})`;
  $("zoom-level").textContent = `${Math.round(view.zoom * 100)}%`;
  placeHandles();
}

function fit() {
  const box = $("viewport").getBoundingClientRect();
  view.zoom = Math.min(box.width / S.width, box.height / S.height) * 0.96;
  view.x = (box.width - S.width * view.zoom) / 2;
  view.y = (box.height - S.height * view.zoom) / 2;
  applyView();
}

function setupViewport() {
  const vp = $("viewport");
  vp.addEventListener("wheel", (e) => {
    e.preventDefault();
    const box = vp.getBoundingClientRect();
    const px = e.clientX - box.left, py = e.clientY - box.top;
    const factor = Math.exp(-e.deltaY * 0.0015);
    const zoom = Math.min(32, Math.max(0.05, view.zoom * factor));
    view.x = px - ((px - view.x) * zoom) / view.zoom;
    view.y = py - ((py - view.y) * zoom) / view.zoom;
    view.zoom = zoom;
    applyView();
  }, { passive: false });
  let pan = null;
  vp.addEventListener("pointerdown", (e) => {
    if (e.target.closest(".handle")) return;
    pan = { x: e.clientX - view.x, y: e.clientY - view.y };
    vp.setPointerCapture(e.pointerId);
    vp.classList.add("panning");
  });
  vp.addEventListener("pointermove", (e) => {
    if (!pan) return;
    view.x = e.clientX - pan.x;
    view.y = e.clientY - pan.y;
    applyView();
  });
  const stop = () => { pan = null; vp.classList.remove("panning"); };
  vp.addEventListener("pointerup", stop);
  vp.addEventListener("pointercancel", stop);
  $("zoom-fit").onclick = fit;
  $("zoom-100").onclick = () => {
    const box = vp.getBoundingClientRect();
    view.zoom = 1;
    view.x = (box.width - S.width) / 2;
    view.y = (box.height - S.height) / 2;
    applyView();
  };
  new ResizeObserver(() => placeHandles()).observe(vp);
}

// ---- Points as handles -------------------------------------------------------

const parsePoint = (text) => (text || "").split(",").map(Number);

function placeHandles() {
  for (const [index, handle] of handles) {
    const [x, y] = parsePoint(shownNow()[index]);
    handle.style.left = `${view.x + x * view.zoom}px`;
    handle.style.top = `${view.y + y * view.zoom}px`;
  }
}

function makeHandle(p) {
  const handle = el("div", { className: "handle", title: PARAM_HELP[p.name] || "" }, el("span", {}, p.label));
  handle.dataset.index = p.index;
  $("viewport").append(handle);
  handles.set(p.index, handle);
  let dragging = false;
  const pointAt = (e) => {
    const box = $("viewport").getBoundingClientRect();
    const x = Math.round((e.clientX - box.left - view.x) / view.zoom);
    const y = Math.round((e.clientY - box.top - view.y) / view.zoom);
    return `${x},${y}`;
  };
  handle.addEventListener("pointerdown", (e) => {
    if (handle.classList.contains("disabled")) return;
    e.stopPropagation();
    dragging = true;
    handle.setPointerCapture(e.pointerId);
  });
  handle.addEventListener("pointermove", (e) => {
    if (!dragging) return;
    const text = pointAt(e);
    showValue(p.index, text);
    change(p.index, text, { draft: true });
  });
  const release = (e) => {
    if (!dragging) return;
    dragging = false;
    change(p.index, pointAt(e));
  };
  handle.addEventListener("pointerup", release);
  handle.addEventListener("pointercancel", release);
}

// ---- Changing values ---------------------------------------------------------

// The values and keys with one change: a keyed parameter gets a key at the
// current frame, any other its value.
function withChange(index, text) {
  const values = { ...S.values };
  let keys = S.keys;
  if (keysOf(index).length) {
    keys = S.keys.filter((k) => !(k.index === index && k.frame === S.frame));
    keys.push({ index, frame: S.frame, value: text });
  } else {
    values[index] = text;
  }
  return { values, keys };
}

async function change(index, text, { draft = false } = {}) {
  if (draft) {
    S.live[index] = text;
    placeHandles();
    requestPicture(true);
    return;
  }
  delete S.live[index];
  if (index === crawlParam()?.index && S.crawlRate !== "") S.crawlRate = "";
  await propose(() => withChange(index, text), index);
}

// Changes are checked one after another, each built on what the one before
// left, so two quick changes never undo each other.
let proposals = Promise.resolve();
function propose(makeCandidate, index = null) {
  const result = proposals.then(() => commit(makeCandidate(), index));
  proposals = result.catch(() => false);
  return result;
}

// Asks the server to check values and keys; on success they become the page's.
// The picture is asked for at once: the server refuses it just as it refuses
// the look, so nothing refused is ever shown.
async function commit(candidate, index = null) {
  requestPicture(false, candidate);
  const res = await api("POST", "/api/look", { ...candidate, frame: S.frame });
  const body = await res.json();
  if (!res.ok) return status(body.error, true);
  if (body.refusals.length) {
    showRefusals(body.refusals);
    for (const r of body.refusals) if (r.index !== index) clearRefusal(r.index);
    placeHandles();
    requestPicture(false);
    return false;
  }
  for (const i of rows.keys()) clearRefusal(i);
  S.values = candidate.values;
  S.keys = candidate.keys;
  applyStates(body.states);
  S.atFrame = body.values;
  for (const [i, text] of Object.entries(body.values)) showValue(Number(i), text);
  drawKeyMarks();
  placeHandles();
  return true;
}

function showRefusals(refusals) {
  for (const r of refusals) {
    const row = rows.get(r.index);
    if (!row) { status(r.message, true); continue; }
    row.refusal.textContent = r.message;
    row.refusal.hidden = false;
    for (const input of row.inputs) input.classList.add("bad");
  }
}

function clearRefusal(index) {
  const row = rows.get(index);
  if (!row) return;
  row.refusal.hidden = true;
  row.refusal.textContent = "";
  for (const input of row.inputs) input.classList.remove("bad");
}

function applyStates(states) {
  for (const s of states) {
    const row = rows.get(s.index);
    if (row) {
      row.label.textContent = s.label;
      row.element.classList.toggle("disabled", !s.enabled);
      for (const input of row.inputs) input.disabled = !s.enabled;
    }
    const handle = handles.get(s.index);
    if (handle) {
      handle.querySelector("span").textContent = s.label;
      handle.classList.toggle("disabled", !s.enabled);
    }
  }
}

// ---- The panel ---------------------------------------------------------------

function showValue(index, text) {
  const row = rows.get(index);
  if (row && row.show) row.show(text);
}

// About a thousand steps over the slider, in a round unit.
function numberStep(p) {
  if (p.kind === "integer") return 1;
  const range = p.sliderMax - p.sliderMin;
  return range > 0 ? 10 ** Math.floor(Math.log10(range / 1000)) : 1;
}

function controlsFor(p) {
  const inputs = [];
  let show = () => {};
  const box = el("div", { className: "controls" });
  switch (p.kind) {
    case "popup": {
      const select = el("select");
      p.items.forEach((item, i) => {
        const option = el("option", { value: item.text, textContent: item.separator ? "──────" : item.text,
                                      disabled: item.separator, title: TYPE_HELP[item.text] || "" });
        select.append(option);
      });
      select.onchange = () => change(p.index, select.value);
      show = (text) => {
        select.value = text;
        const hint = rows.get(p.index)?.hint;
        if (hint && p.name === "Lightning Type") {
          hint.textContent = TYPE_HELP[text] || "";
          showCrawlHint(text);
        }
      };
      inputs.push(select);
      box.append(select);
      break;
    }
    case "fixed":
    case "integer": {
      const slider = el("input", { type: "range", min: p.sliderMin, max: p.sliderMax, step: numberStep(p) });
      const field = el("input", { type: "text", inputmode: "decimal",
                                  title: `${p.validMin} to ${p.validMax}; the slider covers ${p.sliderMin} to ${p.sliderMax}` });
      slider.oninput = () => { field.value = slider.value; change(p.index, slider.value, { draft: true }); };
      slider.onchange = () => change(p.index, slider.value);
      field.onchange = () => change(p.index, field.value.trim());
      show = (text) => { field.value = text; slider.value = text; };
      inputs.push(slider, field);
      box.append(slider, field);
      break;
    }
    case "checkbox": {
      const box2 = el("input", { type: "checkbox" });
      box2.onchange = () => change(p.index, box2.checked ? "on" : "off");
      show = (text) => { box2.checked = text === "on"; };
      inputs.push(box2);
      box.append(box2, el("span", { className: "hint", textContent: "on" }));
      break;
    }
    case "color": {
      const picker = el("input", { type: "color" });
      picker.oninput = () => change(p.index, picker.value.toUpperCase(), { draft: true });
      picker.onchange = () => change(p.index, picker.value.toUpperCase());
      show = (text) => { picker.value = text.slice(0, 7).toLowerCase(); };
      inputs.push(picker);
      box.append(picker);
      break;
    }
    case "point": {
      const fx = el("input", { type: "text", inputmode: "decimal", title: "x in frame pixels" });
      const fy = el("input", { type: "text", inputmode: "decimal", title: "y in frame pixels" });
      const send = () => change(p.index, `${fx.value.trim()},${fy.value.trim()}`);
      fx.onchange = send;
      fy.onchange = send;
      show = (text) => { const [x, y] = (text || "").split(","); fx.value = x ?? ""; fy.value = y ?? ""; placeHandles(); };
      inputs.push(fx, fy);
      box.append("x", fx, "y", fy);
      break;
    }
  }
  return { box, inputs, show };
}

function makeRow(p) {
  const label = el("span", { className: "name", textContent: p.label });
  const head = el("div", { className: "head" }, label);
  const element = el("div", { className: "row", title: PARAM_HELP[p.name] || "" }, head);
  element.dataset.index = p.index;
  element.dataset.name = p.name;
  const { box, inputs, show } = controlsFor(p);
  const refusal = el("div", { className: "refusal", hidden: true });
  const hint = el("div", { className: "hint" });
  const row = { element, label, inputs, show, refusal, hint };
  rows.set(p.index, row);
  if (p.animatable) {
    const key = el("button", { className: "icon key", textContent: "◆", title: "Key this value at the current frame (click again to remove the key)" });
    key.onclick = () => toggleKey(p.index);
    row.keyButton = key;
    head.append(key);
  }
  const reset = el("button", { className: "icon reset", textContent: "↺", title: "Back to the default (removes its keys)" });
  reset.onclick = () => resetParam(p.index);
  head.append(reset);
  element.append(box, refusal, hint);
  if (p.name === "Conductivity State") element.append(crawlControls(p));
  return element;
}

function buildPanel() {
  const panel = $("panel");
  const containers = new Map([[-1, panel]]);
  for (const p of S.params) {
    const parent = containers.get(p.group) || panel;
    if (p.kind === "group-start") {
      const rowsBox = el("div", { className: "rows" });
      const details = el("details", { open: true }, el("summary", { textContent: p.label, title: PARAM_HELP[p.name] || "" }), rowsBox);
      details.dataset.index = p.index;
      (parent.querySelector(":scope > .rows") || parent).append(details);
      containers.set(p.index, details);
      continue;
    }
    if (p.kind === "group-end") continue;
    const row = makeRow(p);
    (parent.querySelector(":scope > .rows") || parent).append(row);
    if (p.kind === "point") makeHandle(p);
  }
}

function resetParam(index) {
  const p = S.byIndex.get(index);
  if (index === crawlParam()?.index) S.crawlRate = "";
  propose(() => ({ values: { ...S.values, [index]: p.default }, keys: S.keys.filter((k) => k.index !== index) }),
          index);
}

function resetAll() {
  const values = {};
  for (const p of S.params) if (p.default !== undefined) values[p.index] = p.default;
  S.crawlRate = "";
  $("crawl-rate").value = "";
  propose(() => ({ values, keys: [] }));
}

// ---- Keys, time and crawl ------------------------------------------------------

function toggleKey(index) {
  if (index === crawlParam()?.index) S.crawlRate = "";
  propose(() => keyToggled(index), index);
}

function keyToggled(index) {
  const here = S.keys.find((k) => k.index === index && k.frame === S.frame);
  let keys;
  if (here) {
    keys = S.keys.filter((k) => k !== here);
  } else {
    const text = shownText(index);
    keys = [...S.keys, { index, frame: S.frame, value: text }];
  }
  // Without keys the parameter keeps the value it shows now.
  const values = { ...S.values };
  if (!keys.some((k) => k.index === index)) values[index] = shownText(index);
  return { values, keys };
}

function shownText(index) {
  const row = rows.get(index);
  const p = S.byIndex.get(index);
  if (p.kind === "point") return `${row.inputs[0].value},${row.inputs[1].value}`;
  return row.inputs[row.inputs.length - 1].value;
}

function drawKeyMarks() {
  const marks = $("key-marks");
  marks.replaceChildren();
  const span = Math.max(1, S.time.last - S.time.first);
  const frames = [...new Set(S.keys.map((k) => k.frame))];
  for (const f of frames) {
    const names = S.keys.filter((k) => k.frame === f).map((k) => S.byIndex.get(k.index).label);
    marks.append(el("div", { className: "key-mark", title: `frame ${f}: ${names.join(", ")}`,
                             style: `left: ${((f - S.time.first) / span) * 100}%` }));
  }
  for (const [index, row] of rows) {
    if (!row.keyButton) continue;
    row.keyButton.classList.toggle("keyed", keysOf(index).length > 0);
  }
}

const crawlParam = () => paramNamed("Conductivity State");

function crawlControls(p) {
  const field = el("input", { type: "text", id: "crawl-rate", inputmode: "decimal", size: 6,
                              title: "Conductivity State gained per second of the timeline; empty for no crawl" });
  const hint = el("div", { className: "hint", id: "crawl-hint" });
  field.onchange = () => setCrawl(field.value.trim());
  return el("div", {}, el("div", { className: "controls" }, "Crawl", field, "per second"), hint);
}

// The rate that crawls smoothly for the lightning type shown, and the one
// that makes a new bolt every frame.
function showCrawlHint(type) {
  const hint = $("crawl-hint");
  if (!hint) return;
  const fps = S.time.fps;
  const smooth = (CRAWL.smoothPerFrame[type] ?? CRAWL.smoothPerFrame.default) * fps;
  const flicker = CRAWL.newBoltPerFrame * fps;
  hint.textContent = `About ${+smooth.toFixed(2)} per second crawls smoothly at ${fps} fps; from ${+flicker.toFixed(2)} ` +
                     `per second every frame is a new bolt. ${CRAWL.note[type] ?? ""}`;
}

// A crawl is two keys: the value shown now at the first frame, and that plus
// rate × duration at the last.
function setCrawl(text) {
  const p = crawlParam();
  const rate = Number(text);
  if (text !== "" && !(Number.isFinite(rate) && rate >= 0)) {
    showRefusals([{ index: p.index, message: `crawl rate "${text}": use a number of states per second, 0 or more` }]);
    return;
  }
  propose(() => crawled(p, text, rate), p.index).then((ok) => { if (ok) S.crawlRate = text; });
}

function crawled(p, text, rate) {
  let keys = S.keys.filter((k) => k.index !== p.index);
  const values = { ...S.values };
  if (text !== "") {
    const start = Number(keysOf(p.index).length ? S.keys.find((k) => k.index === p.index).value : S.values[p.index]);
    const seconds = (S.time.last - S.time.first) / S.time.fps;
    const end = +(start + rate * seconds).toFixed(6);
    keys = [...keys, { index: p.index, frame: S.time.first, value: String(start) },
            { index: p.index, frame: S.time.last, value: String(end) }];
    values[p.index] = String(start);
  }
  return { values, keys };
}

let playing = null;
async function setFrame(f, { draft = false } = {}) {
  S.frame = Math.min(S.time.last, Math.max(S.time.first, f));
  $("time").value = S.frame;
  $("frame").value = S.frame;
  showPlate();
  if (S.keys.length) {
    const res = await api("POST", "/api/look", { values: S.values, keys: S.keys, frame: S.frame });
    const body = await res.json();
    if (res.ok && !body.refusals.length) {
      S.atFrame = body.values;
      applyStates(body.states);
      for (const [i, text] of Object.entries(body.values)) showValue(Number(i), text);
    }
  }
  requestPicture(draft);
}

function togglePlay() {
  if (playing) {
    clearInterval(playing);
    playing = null;
    $("play").textContent = "Play";
    requestPicture(false);
    return;
  }
  $("play").textContent = "Pause";
  playing = setInterval(() => {
    const next = S.frame >= S.time.last ? S.time.first : S.frame + 1;
    setFrame(next, { draft: true });
  }, 1000 / S.time.fps);
}

function setupTimeline() {
  const t = $("time");
  t.min = S.time.first;
  t.max = S.time.last;
  t.oninput = () => setFrame(Number(t.value), { draft: true });
  t.onchange = () => setFrame(Number(t.value));
  $("frame").onchange = () => {
    const f = Number($("frame").value);
    if (Number.isInteger(f)) setFrame(f);
    else $("frame").value = S.frame;
  };
  $("time-range").textContent = `${S.time.first}–${S.time.last} at ${S.time.fps} fps`;
  $("play").onclick = togglePlay;
  document.addEventListener("keydown", (e) => {
    if (e.code === "Space" && !e.target.closest("input, select, textarea, button")) {
      e.preventDefault();
      togglePlay();
    }
  });
}

// ---- Presets, the command line, rendering to a file ----------------------------

async function savePreset() {
  const res = await api("POST", "/api/preset/save", { values: S.values, units: $("preset-units").value });
  const body = await res.json();
  if (!res.ok) return status(body.error || body.refusals?.[0]?.message, true);
  const link = el("a", { href: URL.createObjectURL(new Blob([body.preset], { type: "application/json" })),
                         download: "skyfork-preset.json" });
  link.click();
  URL.revokeObjectURL(link.href);
  status(S.keys.length ? "Saved the values; keys are not part of a preset (Copy command has them)." : "Saved the preset.");
}

async function loadPreset(file) {
  const text = await file.text();
  const name = file.name.replace(/\.json$/i, "").replace(/[^A-Za-z0-9_-]/g, "_").slice(0, 64) || "preset";
  const res = await api("POST", "/api/preset/load", { text, name });
  const body = await res.json();
  if (!res.ok) return status(body.error, true);
  if (await propose(() => ({ values: body.values, keys: S.keys }))) status(`Loaded ${file.name}.`);
}

async function copyCommand() {
  const res = await api("POST", "/api/command", { values: S.values, keys: S.keys, frame: S.frame });
  const body = await res.json();
  if (!res.ok) return status(body.error || body.refusals?.[0]?.message, true);
  $("command-box").hidden = false;
  $("command-text").value = body.command;
  try {
    await navigator.clipboard.writeText(body.command);
    status("Copied the command line.");
  } catch {
    $("command-text").select();
    status("Select and copy the command line below.");
  }
}

async function startRender() {
  const body = {
    values: S.values, keys: S.keys, name: $("render-name").value.trim(), format: $("render-format").value,
    first: Number($("render-first").value), last: Number($("render-last").value),
  };
  const res = await api("POST", "/api/render", body);
  const answer = await res.json();
  if (!res.ok) {
    $("render-status").textContent = answer.error || answer.refusals?.[0]?.message;
    return;
  }
  $("render-status").textContent = `rendering ${answer.file}…`;
  $("render-start").disabled = true;
  $("render-cancel").disabled = false;
  followRender();
}

async function followRender() {
  const res = await api("GET", "/api/render");
  const s = await res.json();
  $("render-progress").value = s.total ? s.done / s.total : 0;
  if (s.state === "running") {
    $("render-status").textContent = `${s.file}: ${s.done} of ${s.total} frames`;
    setTimeout(followRender, 250);
    return;
  }
  $("render-start").disabled = false;
  $("render-cancel").disabled = true;
  const text = { done: `wrote ${s.file} (${s.total} frames)`, failed: `failed: ${s.message}`,
                 cancelled: `cancelled: ${s.message}` }[s.state] || "";
  $("render-status").textContent = text;
  $("render-status").dataset.state = s.state;
}

function setupOutput(render) {
  $("reset-all").onclick = resetAll;
  $("save-preset").onclick = savePreset;
  $("load-preset").onchange = (e) => { if (e.target.files[0]) loadPreset(e.target.files[0]); e.target.value = ""; };
  $("copy-command").onclick = copyCommand;
  if (!render.enabled) return;
  $("output").hidden = false;
  for (const f of render.formats)
    $("render-format").append(el("option", { value: f, textContent: f === "png" ? "PNG sequence" : f }));
  $("render-first").value = S.time.first;
  $("render-last").value = S.time.last;
  $("render-start").onclick = startRender;
  $("render-cancel").onclick = () => api("POST", "/api/render/cancel", {});
}

// ---- Start -----------------------------------------------------------------------

async function start() {
  const res = await fetch("/api/session", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  const session = await res.json();
  if (!res.ok) return status(session.error, true);
  page = session.page;
  S.params = session.params;
  for (const p of S.params) S.byIndex.set(p.index, p);
  S.width = session.frame.width;
  S.height = session.frame.height;
  S.time = session.time;
  S.values = session.values;
  S.atFrame = session.values;
  S.keys = session.keys;
  S.frame = session.time.first;
  S.plate = session.plate;
  for (const id of ["plate", "picture"]) {
    $(id).width = S.width;
    $(id).height = S.height;
  }
  const stage = $("stage");
  stage.style.width = `${S.width}px`;
  stage.style.height = `${S.height}px`;
  $("backdrop").value = S.plate ? "plate" : "checker";
  $("backdrop").disabled = !S.plate;
  stage.classList.toggle("checker", !S.plate);
  $("backdrop").onchange = () => stage.classList.toggle("checker", $("backdrop").value === "checker");

  buildPanel();
  setupViewport();
  setupTimeline();
  setupOutput(session.render);
  for (const [i, text] of Object.entries(S.values)) showValue(Number(i), text);
  applyStates(session.states);
  drawKeyMarks();
  fit();
  await setFrame(S.frame);
  document.body.dataset.ready = "1";
}

start();
