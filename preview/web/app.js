// The preview page: the effect's panel, a viewer with the two points as
// handles, a timeline with keys, and the way out (presets, the command line,
// a render to a file). Every value is checked by the server exactly as
// `skyfork render --set` checks it; the page only shows what it is told.
import { keysOf as keysOfLook, lookNow, proposer, withChange, withCrawl, withKeyToggled } from "./look.js";
import { $, el, Panel } from "./panel.js";
import { bindFrameControls, Viewer } from "./viewer.js";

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
  render: { enabled: false, sound: false, soundFormats: [] },
};
let panel = null;   // the panel (panel.js), once the session is known
let viewer = null;  // the frame and its handles (viewer.js)
const placeHandles = () => viewer?.placeHandles();
const showValue = (index, text) => panel?.showValue(index, text);
function showRefusals(refusals) {
  for (const r of panel.showRefusals(refusals)) status(r.message, true);
}
const clearRefusal = (index) => panel.clearRefusal(index);
function applyStates(states) {
  panel.applyStates(states);
  viewer.applyStates(states);
}

// By the stable id the listing gives, never by a display name.
const paramWithId = (id) => S.params.find((p) => p.id === id);
const keysOf = (index) => keysOfLook(S, index);
// What a picture of the current frame is asked with: the committed values
// and keys, a control being dragged put in (as its key at this frame when the
// parameter is keyed).
// The values the frame shows: keys applied, a dragged control's own.
const shownNow = () => ({ ...S.atFrame, ...S.live });

// ---- Pictures ----------------------------------------------------------------

// Draft pictures while a control moves, about 960 pixels wide.
const draftFactor = () => Math.min(8, Math.max(2, Math.ceil(S.width / 960)));

const pictures = { seq: 0, shown: 0, inFlight: null, pending: null, changedAt: 0 };
// For benchmarks and tests: when the last picture reached the screen.
window.skyforkPreview = { pictures: 0, last: null };

// The picture of the page's values, or of candidate values and keys not yet
// committed.
function requestPicture(draft, candidate = null) {
  const want = {
    ...(candidate || lookNow(S)),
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
        viewer.draw($("picture"), bytes, width, height, want.downsample);
        const renderMs = Number(res.headers.get("X-Render-Ms"));
        requestAnimationFrame(() => {
          const shownAt = performance.now();
          window.skyforkPreview.pictures++;
          window.skyforkPreview.last = { seq, frame: want.frame, downsample: want.downsample, width, height,
                                         renderMs, shownAt, ms: shownAt - changedAt };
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

// The plate under the picture: one request at a time, the latest frame
// asked for next; at draft size while playing, as the pictures are.
const plates = { shown: "", inFlight: false, wanted: null };
function showPlate(draft = false) {
  if (!S.plate) return;
  const downsample = draft ? draftFactor() : Math.min(8, Math.max(1, Math.ceil(S.width / 1920)));
  const want = { frame: S.frame, downsample };
  if (plates.shown === `${want.frame}/${downsample}`) return;
  plates.wanted = want;
  if (!plates.inFlight) fetchPlate();
}

async function fetchPlate() {
  const want = plates.wanted;
  plates.wanted = null;
  plates.inFlight = true;
  try {
    const res = await api("GET", `/api/plate?frame=${want.frame}&downsample=${want.downsample}`);
    if (!res.ok) return status((await res.json()).error, true);
    const width = Number(res.headers.get("X-Frame-Width"));
    const height = Number(res.headers.get("X-Frame-Height"));
    viewer.draw($("plate"), new Uint8ClampedArray(await res.arrayBuffer()), width, height, want.downsample);
    plates.shown = `${want.frame}/${want.downsample}`;
  } finally {
    plates.inFlight = false;
    if (plates.wanted) fetchPlate();
  }
}

// ---- Changing values ---------------------------------------------------------


async function change(index, text, { draft = false } = {}) {
  if (draft) {
    S.live[index] = text;
    placeHandles();
    requestPicture(true);
    return;
  }
  delete S.live[index];
  if (index === crawlParam()?.index && S.crawlRate !== "") S.crawlRate = "";
  await propose(() => withChange(S, index, text), index);
}


// Asks the server to check values and keys; on success they become the page's.
// The picture is asked for at once: the server refuses it just as it refuses
// the look, so nothing refused is ever shown.
// Changes are checked one after another, each built on what the one before left.
const propose = proposer((candidate, index) => commit(candidate, index));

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
  panel.clearRefusals();
  S.values = candidate.values;
  S.keys = candidate.keys;
  applyStates(body.states);
  S.atFrame = body.values;
  for (const [i, text] of Object.entries(body.values)) showValue(Number(i), text);
  drawKeyMarks();
  placeHandles();
  return true;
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
  propose(() => withKeyToggled(S, index, panel.shownText(index)), index);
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
  panel.markKeyed((index) => keysOf(index).length > 0);
}

const crawlParam = () => paramWithId("conductivity_state");

// A crawl is two keys: the value shown now at the first frame, and that plus
// rate × duration at the last.
function setCrawl(text) {
  const p = crawlParam();
  const rate = Number(text);
  if (text !== "" && !(Number.isFinite(rate) && rate >= 0)) {
    showRefusals([{ index: p.index, message: `crawl rate "${text}": use a number of states per second, 0 or more` }]);
    return;
  }
  propose(() => withCrawl(S, p.index, text, rate, { first: S.time.first, last: S.time.last, fps: S.time.fps }), p.index)
    .then((ok) => { if (ok) S.crawlRate = text; });
}

let playing = null;
async function setFrame(f, { draft = false } = {}) {
  S.frame = Math.min(S.time.last, Math.max(S.time.first, f));
  $("time").value = S.frame;
  $("frame").value = S.frame;
  showPlate(draft);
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

// Play keeps the clip's clock: each screen refresh shows the frame due at
// that moment, at draft size, and a frame whose picture is not ready when
// the next is due is skipped rather than played late.
function togglePlay() {
  if (playing) {
    cancelAnimationFrame(playing.tick);
    playing = null;
    $("play").textContent = "Play";
    showPlate(false);
    requestPicture(false);
    return;
  }
  $("play").textContent = "Pause";
  const span = S.time.last - S.time.first + 1;
  const from = S.frame - S.time.first, start = performance.now();
  const tick = (now) => {
    if (!playing) return;
    const due = S.time.first + ((from + Math.floor(((now - start) * S.time.fps) / 1000)) % span);
    if (due !== S.frame) setFrame(due, { draft: true });
    playing.tick = requestAnimationFrame(tick);
  };
  playing = { tick: requestAnimationFrame(tick) };
  window.skyforkPreview.playing = { from: S.frame, start };
}

function setupTimeline() {
  const t = $("time");
  t.min = S.time.first;
  t.max = S.time.last;
  bindFrameControls(t, $("frame"), setFrame, () => S.frame);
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

// A preset holds the values, the keys and the crawl (as a rate, so that it
// fits any clip it is rendered over).
async function savePreset() {
  const crawl = S.crawlRate === "" ? null : Number(S.crawlRate);
  const res = await api("POST", "/api/preset/save",
                        { values: S.values, keys: S.keys, crawl, units: $("preset-units").value });
  const body = await res.json();
  if (!res.ok) return status(body.error || body.refusals?.[0]?.message, true);
  const link = el("a", { href: URL.createObjectURL(new Blob([body.preset], { type: "application/json" })),
                         download: "skyfork-preset.json" });
  link.click();
  URL.revokeObjectURL(link.href);
  const parts = [S.keys.length && "keys", crawl !== null && "crawl"].filter(Boolean);
  status(parts.length ? `Saved the preset with its values, ${parts.join(" and ")}.` : "Saved the preset.");
}

async function loadPreset(file) {
  const text = await file.text();
  const name = file.name.replace(/\.json$/i, "").replace(/[^A-Za-z0-9_-]/g, "_").slice(0, 64) || "preset";
  const res = await api("POST", "/api/preset/load", { text, name });
  const body = await res.json();
  if (!res.ok) return status(body.error, true);
  // A preset with animation brings its own keys; one of values alone keeps the page's.
  const keys = body.animated ? body.keys : S.keys;
  if (await propose(() => ({ values: body.values, keys }))) {
    if (body.animated) showCrawl(body.crawl);
    status(`Loaded ${file.name}.`);
  }
}

function showCrawl(rate) {
  S.crawlRate = rate === null || rate === undefined ? "" : String(rate);
  $("crawl-rate").value = S.crawlRate;
}

// What Render would write: its name, format, range, sound and replacing.
function fileFields() {
  const format = S.render.enabled ? $("render-format").value : "png";
  return {
    name: S.render.enabled ? $("render-name").value.trim() : "skyfork-render", format,
    first: S.render.enabled ? Number($("render-first").value) : S.time.first,
    last: S.render.enabled ? Number($("render-last").value) : S.time.last,
    sound: S.render.enabled && soundOffered(format) && $("render-sound").checked,
    replace: S.render.enabled && $("render-replace").checked,
  };
}
const soundOffered = (format) => S.render.sound && S.render.soundFormats.includes(format);

async function copyCommand() {
  const res = await api("POST", "/api/command", { values: S.values, keys: S.keys, ...fileFields() });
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
  const body = { values: S.values, keys: S.keys, ...fileFields() };
  const res = await api("POST", "/api/render", body);
  const answer = await res.json();
  if (!res.ok) {
    $("render-status").textContent = answer.error || answer.refusals?.[0]?.message;
    $("render-status").dataset.state = "refused";
    return;
  }
  $("render-status").textContent = `rendering ${answer.file}…`;
  $("render-status").dataset.state = "running";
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
  // What the job warned of (a plate it drops, keys that do nothing) stays beside the outcome.
  $("render-status").textContent = [text, ...(s.warnings || []).map((w) => `warning: ${w}`)].join(" · ");
  $("render-status").dataset.state = s.state;
}

function setupOutput(render) {
  S.render = render;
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
  // Sound where the input has some and the format holds it.
  const offerSound = () => {
    const offered = soundOffered($("render-format").value);
    $("render-sound").disabled = !offered;
    if (!offered) $("render-sound").checked = false;
  };
  $("render-format").onchange = offerSound;
  offerSound();
  $("render-start").onclick = startRender;
  $("render-cancel").onclick = () => api("POST", "/api/render/cancel", {});
}

// ---- Track and sound ----------------------------------------------------------------

// Track: the point's handle, where it sits on the current frame, followed
// through the timeline by the server; the page shows the plate of the frame
// found last with the handle on it, and once done keys the point on every
// frame (each key can then be nudged by dragging the handle there).
const tracking = { index: null };

function setupTracking(track) {
  if (!track.enabled) return;
  $("tracking").hidden = false;
  for (const p of S.params.filter((q) => q.kind === "point"))
    $("track-point").append(el("option", { value: p.index, textContent: p.label }));
  $("track-start").onclick = startTrack;
  $("track-cancel").onclick = () => api("POST", "/api/track/cancel", {});
}

function trackStatus(text, state) {
  $("track-status").textContent = text;
  $("track-status").dataset.state = state;
}

async function startTrack() {
  const index = Number($("track-point").value);
  const res = await api("POST", "/api/track", { index, point: shownNow()[index], frame: S.frame });
  const body = await res.json();
  if (!res.ok) return trackStatus(body.error, "refused");
  if (playing) togglePlay();
  tracking.index = index;
  tracking.from = S.frame;
  $("track-start").disabled = true;
  $("track-cancel").disabled = false;
  trackStatus(`tracking ${S.byIndex.get(index).label}…`, "running");
  followTrack();
}

async function followTrack() {
  const res = await api("GET", "/api/track");
  const s = await res.json();
  $("track-progress").value = s.total ? s.done / s.total : 0;
  const label = S.byIndex.get(tracking.index).label;
  if (s.state === "running") {
    if (s.frame !== null) showTracked(s.frame, s.point);
    trackStatus(`tracking ${label}: ${s.done} of ${s.total} frames`, "running");
    setTimeout(followTrack, 120);
    return;
  }
  $("track-start").disabled = false;
  $("track-cancel").disabled = true;
  delete S.live[tracking.index];
  if (s.state === "done") {
    // The track's keys take the place of the point's keys on its frames.
    const keys = [...S.keys.filter((k) => !(k.index === tracking.index && k.frame >= S.time.first && k.frame <= S.time.last)),
                  ...s.keys];
    if (await propose(() => ({ values: S.values, keys }), tracking.index)) {
      const lost = s.lost.length ? `; lost on ${s.lost.length} frame${s.lost.length === 1 ? "" : "s"} (first ${s.lost[0]}), which hold the last position found` : "";
      trackStatus(`tracked ${label} over frames ${S.time.first}–${S.time.last}${lost}`, s.lost.length ? "lost" : "done");
    }
  } else {
    trackStatus(s.message, s.state);
  }
  await setFrame(tracking.from);
}

// While tracking: the plate of the frame found last, the handle on the point.
function showTracked(frame, point) {
  S.frame = frame;
  $("time").value = frame;
  $("frame").value = frame;
  const picture = $("picture");
  picture.getContext("2d").clearRect(0, 0, picture.width, picture.height);
  showPlate();
  S.live[tracking.index] = point;
  placeHandles();
}

// The sound under the timeline: the loudness of each frame, onsets marked.
async function setupSound(hasSound) {
  if (!hasSound) return;
  const res = await api("GET", "/api/sound");
  const sound = await res.json();
  if (!res.ok) return status(sound.error, true);
  const canvas = $("sound-wave");
  canvas.hidden = false;
  const draw = () => {
    const width = canvas.clientWidth, height = canvas.clientHeight;
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    const span = Math.max(1, sound.last - sound.first);
    const x = (f) => ((f - sound.first) / span) * (width - 1);
    ctx.fillStyle = "#6d8dff";
    sound.envelope.forEach((v, i) => {
      const h = Math.max(1, v * height);
      ctx.fillRect(x(sound.first + i), (height - h) / 2, Math.max(1, width / sound.envelope.length), h);
    });
    ctx.fillStyle = "#ffc94d";
    for (const f of sound.onsets) ctx.fillRect(Math.round(x(f)), 0, 1, height);
  };
  canvas.dataset.onsets = sound.onsets.join(",");
  draw();
  new ResizeObserver(draw).observe(canvas);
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
  const stage = $("stage");
  $("backdrop").value = S.plate ? "plate" : "checker";
  $("backdrop").disabled = !S.plate;
  stage.classList.toggle("checker", !S.plate);
  $("backdrop").onchange = () => stage.classList.toggle("checker", $("backdrop").value === "checker");

  panel = new Panel($("panel"), S.params, {
    change, reset: resetParam, toggleKey, crawl: setCrawl, pointShown: placeHandles,
  }, { fps: () => S.time.fps });
  viewer = new Viewer({ viewport: $("viewport"), stage: $("stage"), zoomLevel: $("zoom-level"),
                        fitButton: $("zoom-fit"), zoom100Button: $("zoom-100") }, {
    pointsNow: shownNow,
    onDrag: (index, text, { draft }) => {
      if (draft) showValue(index, text);
      change(index, text, { draft });
    },
  });
  viewer.setSize(S.width, S.height);
  for (const p of S.params) if (p.kind === "point") viewer.addHandle(p);
  setupTimeline();
  setupOutput(session.render);
  setupTracking(session.track);
  for (const [i, text] of Object.entries(S.values)) showValue(Number(i), text);
  applyStates(session.states);
  showCrawl(session.crawl);
  drawKeyMarks();
  viewer.fit();
  await setFrame(S.frame);
  await setupSound(session.sound);
  document.body.dataset.ready = "1";
}

start();
