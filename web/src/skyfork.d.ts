// The Skyfork effect in WebAssembly: values, presets, keys and frames as the
// skyfork command takes them.

/** Straight-alpha RGBA, rows packed: an ImageData or anything shaped like one. */
export interface Picture {
  data: Uint8Array | Uint8ClampedArray;
  width: number;
  height: number;
}

/** A layer to render onto; without data it is transparent. */
export interface Layer {
  data?: Uint8Array | Uint8ClampedArray;
  width: number;
  height: number;
}

/** A preset's JSON value or a text as `--set` takes it. */
export type ParamValue = string | number | boolean | [number, number] | [string, string];

export type ParamKind = "popup" | "point" | "fixed" | "integer" | "checkbox" | "color" | "group-start" | "group-end";

/** One declaration, as a panel shows it. */
export interface ParamDeclaration {
  index: number;
  kind: ParamKind;
  /** The name presets, `--set` and `set` use. */
  name: string;
  label: string;
  /** Index of the enclosing group start, or -1. */
  group: number;
  /** Sliders and points can be keyed. */
  animatable: boolean;
  validMin?: number;
  validMax?: number;
  sliderMin?: number;
  sliderMax?: number;
  items?: { text: string; separator: boolean }[];
  /** The default as a value text; points in pixels of the frame asked for. */
  default?: string;
}

export interface ParamState {
  index: number;
  name: string;
  label: string;
  enabled: boolean;
}

export interface RenderOptions {
  /** 1 to 8: the picture is ceil(width / N) x ceil(height / N). */
  downsample?: number;
  /** A picture of the result's size to fill instead of a new one. */
  into?: Picture;
}

/** A page's values by parameter index as texts, points in pixels of its frame. */
export interface PageLook {
  values: Record<string, string>;
  keys?: { index: number; frame: number; value: string }[];
  frame: number;
  width: number;
  height: number;
  /** Only a render follows: the answer holds the refusals alone. */
  picture?: boolean;
}

export interface PageAnswer {
  refusals: { index: number; message: string }[];
  values?: Record<string, string>;
  states?: ParamState[];
}

/** A value, preset, key or frame the effect refused, with the reason. */
export class SkyforkError extends Error {}

export class Skyfork {
  /** The effect, set up with its defaults. */
  static load(): Promise<Skyfork>;

  /** Sets a parameter by name; a string as `--set` reads it, other values as a preset's. */
  set(name: string, value: ParamValue): this;
  get(name: string): string;
  values(): Record<string, string>;
  reset(name?: string): this;
  params(width?: number, height?: number): ParamDeclaration[];
  states(): ParamState[];
  /** A preset (its text or object) over the current values, as `--preset`. */
  applyPreset(preset: string | Record<string, ParamValue>, source?: string): this;
  /** The values as a preset for `skyfork render --preset`. */
  preset(options?: { width?: number; height?: number; units?: "pixels" | "percent" }): string;
  /** A key, as `--key "Name@frame=value"`. */
  key(name: string, frame: number, value: ParamValue): this;
  clearKeys(name?: string): this;
  /** "Conductivity State" growing by rate per second, as `--crawl`. */
  crawl(rate: number, options: { fps?: number; first?: number; last: number }): this;
  /** One frame onto a layer (an ImageData in browsers and workers). */
  render(layer: Layer, frame?: number, options?: RenderOptions): Picture;

  usePage(look: PageLook): PageAnswer;
  pagePreset(text: string, frame: { width: number; height: number; source?: string }): Record<string, string>;
  pageCommand(look: PageLook & { out: string; input?: string }): string;

  dispose(): void;
}

/** The picture as PNG file bytes, its pixels as they are. */
export function encodePng(picture: Picture): Promise<Uint8Array>;

/**
 * A PNG file's pixels exactly as it holds them, as straight-alpha RGBA:
 * 8-bit grey, grey and alpha, RGB, RGBA and palette images, not
 * interlaced; null for any other PNG.
 */
export function decodePng(file: Uint8Array | ArrayBuffer): Promise<{ data: Uint8ClampedArray; width: number; height: number } | null>;

export default Skyfork;
