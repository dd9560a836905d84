// The viewer: the frame on a stage that zooms and pans, its picture drawn
// from RGBA at any downsample factor, and the point parameters as handles
// dragged on it. Shared by every page that shows a frame (the preview's, the
// playground's). The page says where the points are; the viewer reports
// drags through `onDrag(index, text, {draft})`, text "x,y" in frame pixels.
import { PARAM_HELP } from "./help.js";
import { el } from "./panel.js";

export class Viewer {
  // elements: viewport, stage, picture (canvas), zoomLevel, fitButton,
  // zoom100Button; pointsNow(): parameter index -> "x,y" shown now.
  constructor(elements, { pointsNow, onDrag }) {
    this.e = elements;
    this.pointsNow = pointsNow;
    this.onDrag = onDrag;
    this.view = { zoom: 1, x: 0, y: 0 };
    this.width = 0;
    this.height = 0;
    this.handles = new Map();  // point index -> handle element
    this.scratch = document.createElement("canvas");
    this.setupViewport();
  }

  // The full-resolution frame's size: the stage and every canvas on it.
  setSize(width, height) {
    this.width = width;
    this.height = height;
    for (const canvas of this.e.stage.querySelectorAll("canvas")) {
      canvas.width = width;
      canvas.height = height;
    }
    this.e.stage.style.width = `${width}px`;
    this.e.stage.style.height = `${height}px`;
  }

  applyView() {
    const { zoom, x, y } = this.view;
    this.e.stage.style.transform = `translate(${x}px, ${y}px) scale(${zoom})`;
    this.e.zoomLevel.textContent = `${Math.round(zoom * 100)}%`;
    this.placeHandles();
  }

  fit() {
    const box = this.e.viewport.getBoundingClientRect();
    this.view.zoom = Math.min(box.width / this.width, box.height / this.height) * 0.96;
    this.view.x = (box.width - this.width * this.view.zoom) / 2;
    this.view.y = (box.height - this.height * this.view.zoom) / 2;
    this.applyView();
  }

  setupViewport() {
    const vp = this.e.viewport;
    const view = this.view;
    vp.addEventListener("wheel", (e) => {
      e.preventDefault();
      const box = vp.getBoundingClientRect();
      const px = e.clientX - box.left, py = e.clientY - box.top;
      const factor = Math.exp(-e.deltaY * 0.0015);
      const zoom = Math.min(32, Math.max(0.05, view.zoom * factor));
      view.x = px - ((px - view.x) * zoom) / view.zoom;
      view.y = py - ((py - view.y) * zoom) / view.zoom;
      view.zoom = zoom;
      this.applyView();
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
      this.applyView();
    });
    const stop = () => { pan = null; vp.classList.remove("panning"); };
    vp.addEventListener("pointerup", stop);
    vp.addEventListener("pointercancel", stop);
    this.e.fitButton.onclick = () => this.fit();
    this.e.zoom100Button.onclick = () => {
      const box = vp.getBoundingClientRect();
      view.zoom = 1;
      view.x = (box.width - this.width) / 2;
      view.y = (box.height - this.height) / 2;
      this.applyView();
    };
    new ResizeObserver(() => this.placeHandles()).observe(vp);
  }

  // ---- Points as handles

  placeHandles() {
    const points = this.pointsNow();
    for (const [index, handle] of this.handles) {
      const [x, y] = (points[index] || "").split(",").map(Number);
      handle.style.left = `${this.view.x + x * this.view.zoom}px`;
      handle.style.top = `${this.view.y + y * this.view.zoom}px`;
    }
  }

  addHandle(p) {
    const handle = el("div", { className: "handle", title: PARAM_HELP[p.name] || "" }, el("span", {}, p.label));
    handle.dataset.index = p.index;
    this.e.viewport.append(handle);
    this.handles.set(p.index, handle);
    let dragging = false;
    const pointAt = (e) => {
      const box = this.e.viewport.getBoundingClientRect();
      const x = Math.round((e.clientX - box.left - this.view.x) / this.view.zoom);
      const y = Math.round((e.clientY - box.top - this.view.y) / this.view.zoom);
      return `${x},${y}`;
    };
    handle.addEventListener("pointerdown", (e) => {
      if (handle.classList.contains("disabled")) return;
      e.stopPropagation();
      dragging = true;
      handle.setPointerCapture(e.pointerId);
    });
    handle.addEventListener("pointermove", (e) => {
      if (dragging) this.onDrag(p.index, pointAt(e), { draft: true });
    });
    const release = (e) => {
      if (!dragging) return;
      dragging = false;
      this.onDrag(p.index, pointAt(e), { draft: false });
    };
    handle.addEventListener("pointerup", release);
    handle.addEventListener("pointercancel", release);
  }

  applyStates(states) {
    for (const s of states) {
      const handle = this.handles.get(s.index);
      if (!handle) continue;
      handle.querySelector("span").textContent = s.label;
      handle.classList.toggle("disabled", !s.enabled);
    }
  }

  // ---- Pictures

  // RGBA bytes of a picture at 1/downsample onto a canvas of the stage:
  // picture pixel (x, y) covers frame pixels (x*N, y*N) onwards.
  draw(canvas, bytes, width, height, downsample) {
    const ctx = canvas.getContext("2d");
    const image = new ImageData(bytes, width, height);
    if (downsample === 1) {
      ctx.putImageData(image, 0, 0);
      return;
    }
    this.scratch.width = width;
    this.scratch.height = height;
    this.scratch.getContext("2d").putImageData(image, 0, 0);
    ctx.clearRect(0, 0, this.width, this.height);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(this.scratch, 0, 0, width, height, 0, 0, width * downsample, height * downsample);
  }
}

// A timeline's slider and frame field: dragging the slider shows drafts,
// its release and a typed whole number go to that frame; anything else
// typed is put back to the frame shown.
export function bindFrameControls(slider, field, setFrame, frameNow) {
  slider.oninput = () => setFrame(Number(slider.value), { draft: true });
  slider.onchange = () => setFrame(Number(slider.value));
  field.onchange = () => {
    const f = Number(field.value);
    if (Number.isInteger(f)) setFrame(f);
    else field.value = frameNow();
  };
}
