// The playground's renderer: the effect in a worker, so the page stays
// smooth while frames render. The page sends {id, type, ...} and gets back
// {id, ok, ...} or {id, ok: false, error}. Every look is checked here by the
// same value model as `skyfork render`'s before anything is rendered.
// The package, as a program that installed it would import it.
import { decodePng, encodePng, Skyfork } from "skyfork";

let fx = null;
// The full-resolution layer the effect paints onto: {width, height} alone is
// a transparent one.
let layer = { width: 1280, height: 720 };
const ready = Skyfork.load().then((effect) => { fx = effect; });

// The page's look made the effect's values and keys; the refusals if any,
// and unless only a picture is wanted, the values and states at its frame.
function use(look, { picture = false } = {}) {
  return fx.usePage({ ...look, width: layer.width, height: layer.height, picture });
}

const handlers = {
  // The declarations for the layer's frame, with the default look's values and states.
  panel() {
    const params = fx.params(layer.width, layer.height);
    const values = {};
    for (const p of params) if (p.default !== undefined) values[p.index] = p.default;
    return { body: { params, look: use({ values, keys: [], frame: 0 }) } };
  },
  // A PNG's pixels as the file holds them, without the canvas's
  // premultiplied rounding; {unsupported} for a PNG the browser must decode.
  async decodePng({ bytes }) {
    const image = await decodePng(bytes);
    if (!image) return { body: { unsupported: true } };
    const { data, width, height } = image;
    return { body: { pixels: data.buffer, width, height }, transfer: [data.buffer] };
  },
  layer({ data, width, height }) {
    layer = data ? { data: new Uint8ClampedArray(data), width, height } : { width, height };
    return { body: {} };
  },
  look(look) {
    return { body: use(look) };
  },
  frame({ look, downsample }) {
    const answer = use(look, { picture: true });
    if (answer.refusals.length) return { body: { refusals: answer.refusals } };
    const started = performance.now();
    const picture = fx.render(layer, look.frame, { downsample });
    const renderMs = performance.now() - started;
    const { data, width, height } = picture;
    return { body: { pixels: data.buffer, width, height, renderMs }, transfer: [data.buffer] };
  },
  async png({ look }) {
    const answer = use(look, { picture: true });
    if (answer.refusals.length) throw new Error(answer.refusals[0].message);
    const bytes = await encodePng(fx.render(layer, look.frame));
    return { body: { bytes: bytes.buffer }, transfer: [bytes.buffer] };
  },
  preset({ look, units }) {
    const answer = use({ ...look, keys: [] }, { picture: true });
    if (answer.refusals.length) throw new Error(answer.refusals[0].message);
    return { body: { text: fx.preset({ width: layer.width, height: layer.height, units }) } };
  },
  pagePreset({ text, source }) {
    return { body: { values: fx.pagePreset(text, { width: layer.width, height: layer.height, source }) } };
  },
  command({ look, input, out }) {
    return { body: { line: fx.pageCommand({ ...look, width: layer.width, height: layer.height, input, out }) } };
  },
};

self.onmessage = async (event) => {
  const { id, type, ...message } = event.data;
  try {
    await ready;
    const handler = handlers[type];
    if (!handler) throw new Error(`the worker has no request "${type}"`);
    const { body, transfer = [] } = await handler(message);
    self.postMessage({ id, ok: true, ...body }, transfer);
  } catch (e) {
    self.postMessage({ id, ok: false, error: e.message || String(e) });
  }
};
