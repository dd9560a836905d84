// Skyfork in WebAssembly: the effect and its values, presets and keys, as
// the skyfork command takes them, for pages, workers and Node. Every frame
// equals `skyfork render`'s for the same values.
//
//   import { Skyfork } from "skyfork";
//   const fx = await Skyfork.load();
//   fx.set("Lightning Type", "Strike");
//   const picture = fx.render(imageData, frame);
//
// The module (skyfork-core.js) carries its WebAssembly inside, so nothing is
// fetched: it loads from file:// pages, from blob workers and in Node.
import createSkyforkCore from "./skyfork-core.js";

export { decodePng, encodePng } from "./png.js";

/** A value, preset, key or frame the effect refused, with the reason. */
export class SkyforkError extends Error {
  constructor(message) {
    super(message);
    this.name = "SkyforkError";
  }
}

// One module instance serves every effect a program loads.
let core = null;
function loadCore() {
  if (!core) core = createSkyforkCore().catch((e) => { core = null; throw e; });
  return core;
}

// Views of the module's memory are remade after it grows.
const heap = (m) => m.HEAPU8;

function isBytes(data) {
  return data instanceof Uint8Array || data instanceof Uint8ClampedArray;
}

export class Skyfork {
  /**
   * The effect, set up with its defaults.
   * @returns {Promise<Skyfork>}
   */
  static async load() {
    const m = await loadCore();
    const handle = m._sf_open();
    if (!handle) throw new SkyforkError(m.UTF8ToString(m._sf_error()));
    return new Skyfork(m, handle);
  }

  constructor(m, handle) {
    this._m = m;
    this._handle = handle;
    this._layer = 0;      // the module's copy of the layer
    this._layerBytes = 0;
  }

  _call(method, request = {}) {
    if (!this._handle) throw new SkyforkError("this effect was disposed");
    const m = this._m;
    const text = JSON.stringify(request);
    const methodBytes = m.lengthBytesUTF8(method) + 1;
    const textBytes = m.lengthBytesUTF8(text) + 1;
    const block = m._malloc(methodBytes + textBytes);
    if (!block) throw new SkyforkError("out of memory");
    try {
      m.stringToUTF8(method, block, methodBytes);
      m.stringToUTF8(text, block + methodBytes, textBytes);
      const answer = m._sf_call(this._handle, block, block + methodBytes);
      if (!answer) throw new SkyforkError(m.UTF8ToString(m._sf_error()));
      return JSON.parse(m.UTF8ToString(answer));
    } finally {
      m._free(block);
    }
  }

  /**
   * Sets a parameter by the name `skyfork params` lists (any case; the second
   * point also by its label). A string is read as `--set "Name=value"` reads
   * it ("Strike", "960,40", "45%,5%", "on", "#3250FF"); a number, boolean or
   * [x, y] as a preset's JSON value.
   */
  set(name, value) {
    this._call("set", { name, value });
    return this;
  }

  /** The value's text, as `set` takes it back. */
  get(name) {
    return this._call("get", { name });
  }

  /** Every value by display name, as texts. */
  values() {
    return this._call("values");
  }

  /** One parameter (keys included), or all of them, back to the defaults. */
  reset(name) {
    this._call("reset", name === undefined ? {} : { name });
    return this;
  }

  /**
   * The declarations as a panel shows them for a width x height frame:
   * index, kind, name, label, group, ranges, items, default text (points in
   * pixels of that frame), whether it can be keyed.
   */
  params(width = 1920, height = 1080) {
    return this._call("panel", { width, height });
  }

  /** Each parameter's label and enabled state for the current values. */
  states() {
    return this._call("states");
  }

  /**
   * A preset over the current values, as `skyfork render --preset` applies
   * it: its JSON text or the object itself.
   */
  applyPreset(preset, source = "preset") {
    const text = typeof preset === "string" ? preset : JSON.stringify(preset);
    this._call("applyPreset", { text, source });
    return this;
  }

  /**
   * The values as a preset for `skyfork render --preset`; points in "pixels"
   * of a width x height frame or in "percent".
   */
  preset({ width = 1920, height = 1080, units = "pixels" } = {}) {
    return this._call("preset", { width, height, units });
  }

  /** A key: the value at a frame, as `--key "Name@frame=value"`. */
  key(name, frame, value) {
    this._call("key", { name, frame, value });
    return this;
  }

  /** Removes one parameter's keys, or every key. */
  clearKeys(name) {
    this._call("clearKeys", name === undefined ? {} : { name });
    return this;
  }

  /**
   * "Conductivity State" growing by rate per second of video over frames
   * first to last, as `--crawl` does.
   */
  crawl(rate, { fps = 25, first = 0, last }) {
    this._call("crawl", { rate, fps, first, last });
    return this;
  }

  /**
   * Renders one frame onto a layer: an ImageData or any {data, width, height}
   * of straight-alpha RGBA with packed rows, or {width, height} alone for a
   * transparent one. Keys give the values at `frame`. At downsample N the
   * picture is ceil(width/N) x ceil(height/N), values staying those of the
   * full frame. Returns an ImageData where the platform has one, else
   * {data, width, height}; `into` (of the picture's size) is filled instead.
   */
  render(layer, frame = 0, { downsample = 1, into = null } = {}) {
    if (!this._handle) throw new SkyforkError("this effect was disposed");
    const { width, height } = layer ?? {};
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1)
      throw new SkyforkError(`the layer must have a whole width and height of at least 1, not ${width} x ${height}`);
    const bytes = width * height * 4;
    if (layer.data !== undefined && (!isBytes(layer.data) || layer.data.length !== bytes))
      throw new SkyforkError(`a ${width} x ${height} layer holds ${bytes} bytes of RGBA`);
    if (!Number.isInteger(frame)) throw new SkyforkError(`frame ${frame}: frames are whole numbers`);
    const m = this._m;
    if (bytes > this._layerBytes) {
      if (this._layer) m._free(this._layer);
      this._layerBytes = 0;
      this._layer = m._malloc(bytes);
      if (!this._layer) throw new SkyforkError(`out of memory for a ${width} x ${height} layer`);
      this._layerBytes = bytes;
    }
    if (layer.data !== undefined) heap(m).set(layer.data, this._layer);
    else heap(m).fill(0, this._layer, this._layer + bytes);
    const picture = m._sf_render(this._handle, this._layer, width, height, width * 4, frame, downsample);
    if (!picture) throw new SkyforkError(m.UTF8ToString(m._sf_error()));
    const w = m._sf_picture_width(this._handle);
    const h = m._sf_picture_height(this._handle);
    const pixels = heap(m).subarray(picture, picture + w * h * 4);
    if (into) {
      if (into.width !== w || into.height !== h || !isBytes(into.data) || into.data.length !== w * h * 4)
        throw new SkyforkError(`the picture is ${w} x ${h}; "into" is ${into.width} x ${into.height}`);
      into.data.set(pixels);
      return into;
    }
    // Allocated, then copied: constructing from the view would go element by element.
    const data = new Uint8ClampedArray(pixels.length);
    data.set(pixels);
    return typeof ImageData === "function" ? new ImageData(data, w, h) : { data, width: w, height: h };
  }

  // ---- A page's panel: values by parameter index as texts, points in pixels
  // of the page's frame, as the preview's page holds them.

  /**
   * Checks a page's look ({values: {index: text}, keys: [{index, frame,
   * value}], frame, width, height}); without refusals it becomes the values
   * and keys renders use. Answers {refusals, values, states} at that frame;
   * with `picture: true` in the look (only a render follows), {refusals}.
   */
  usePage(look) {
    return this._call("usePage", look);
  }

  /** A preset's text as page values over the defaults, for a width x height frame. */
  pagePreset(text, { width, height, source = "preset" }) {
    return this._call("pagePreset", { text, width, height, source });
  }

  /** The `skyfork render` line of a page's look at one frame, writing `out`. */
  pageCommand(look) {
    return this._call("pageCommand", look);
  }

  /** Frees the effect and its buffers; the object cannot be used again. */
  dispose() {
    if (!this._handle) return;
    if (this._layer) this._m._free(this._layer);
    this._m._sf_close(this._handle);
    this._handle = 0;
    this._layer = 0;
    this._layerBytes = 0;
  }
}

export default Skyfork;
