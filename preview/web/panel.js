// The effect's panel: a row per parameter in its groups, each with its
// controls, its reset and key buttons, its refusal and hint; the crawl under
// "Conductivity State". Shared by every page that shows the panel (the
// preview's, the playground's): the page owns the values and says what to
// show; the panel reports what the hand did through `actions`:
//   change(index, text, {draft})  a control moved (draft while it moves)
//   reset(index), toggleKey(index), crawl(text)
//   pointShown(index)                a point's fields show a new value
import { CRAWL, PARAM_HELP, TYPE_HELP } from "./help.js";

export const $ = (id) => document.getElementById(id);
export const el = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
};

// About a thousand steps over the slider, in a round unit.
function numberStep(p) {
  if (p.kind === "integer") return 1;
  const range = p.sliderMax - p.sliderMin;
  return range > 0 ? 10 ** Math.floor(Math.log10(range / 1000)) : 1;
}

// A text field the hand has typed into keeps its text until the hand
// commits it (Enter or leaving the field): the answer to an earlier change,
// arriving meanwhile, must not overwrite what is half typed.
function keepWhileTyped(field) {
  field.addEventListener("input", () => { field.dataset.typing = "1"; });
  // Left without a change (typed back to what it was): nothing to keep.
  field.addEventListener("blur", () => { field.dataset.typing = ""; });
}

function showUnlessTyped(field, text) {
  if (field.dataset.typing !== "1") field.value = text;
}

export class Panel {
  // params: the declarations (skyfork/standalone/page_model.h's Panel());
  // fps: the frame rate the crawl hint speaks of.
  constructor(container, params, actions, { fps = () => 25 } = {}) {
    this.container = container;
    this.params = params;
    this.actions = actions;
    this.fps = fps;
    this.rows = new Map();  // index -> row elements
    this.build();
  }

  build() {
    const containers = new Map([[-1, this.container]]);
    for (const p of this.params) {
      const parent = containers.get(p.group) || this.container;
      const into = parent.querySelector(":scope > .rows") || parent;
      if (p.kind === "group-start") {
        const rowsBox = el("div", { className: "rows" });
        const details = el("details", { open: true },
                           el("summary", { textContent: p.label, title: PARAM_HELP[p.name] || "" }), rowsBox);
        details.dataset.index = p.index;
        into.append(details);
        containers.set(p.index, details);
        continue;
      }
      if (p.kind === "group-end") continue;
      into.append(this.makeRow(p));
    }
  }

  makeRow(p) {
    const label = el("span", { className: "name", textContent: p.label });
    const head = el("div", { className: "head" }, label);
    const element = el("div", { className: "row", title: PARAM_HELP[p.name] || "" }, head);
    element.dataset.index = p.index;
    element.dataset.name = p.name;
    const { box, inputs, show } = this.controlsFor(p);
    const refusal = el("div", { className: "refusal", hidden: true });
    const hint = el("div", { className: "hint" });
    const row = { element, label, inputs, show, refusal, hint };
    this.rows.set(p.index, row);
    if (p.animatable) {
      const key = el("button", { className: "icon key", textContent: "◆",
                                 title: "Key this value at the current frame (click again to remove the key)" });
      key.onclick = () => this.actions.toggleKey(p.index);
      row.keyButton = key;
      head.append(key);
    }
    const reset = el("button", { className: "icon reset", textContent: "↺", title: "Back to the default (removes its keys)" });
    reset.onclick = () => this.actions.reset(p.index);
    head.append(reset);
    element.append(box, refusal, hint);
    if (p.id === "conductivity_state") element.append(this.crawlControls());
    return element;
  }

  controlsFor(p) {
    const change = (text, options) => this.actions.change(p.index, text, options);
    const inputs = [];
    let show = () => {};
    const box = el("div", { className: "controls" });
    switch (p.kind) {
      case "popup": {
        const select = el("select");
        for (const item of p.items) {
          select.append(el("option", { value: item.text, textContent: item.separator ? "──────" : item.text,
                                       disabled: item.separator, title: TYPE_HELP[item.text] || "" }));
        }
        select.onchange = () => change(select.value);
        show = (text) => {
          select.value = text;
          const hint = this.rows.get(p.index)?.hint;
          if (hint && p.name === "Lightning Type") {
            hint.textContent = TYPE_HELP[text] || "";
            this.showCrawlHint(text);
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
        slider.oninput = () => { field.value = slider.value; change(slider.value, { draft: true }); };
        slider.onchange = () => change(slider.value);
        keepWhileTyped(field);
        field.onchange = () => { field.dataset.typing = ""; change(field.value.trim()); };
        show = (text) => { showUnlessTyped(field, text); slider.value = text; };
        inputs.push(slider, field);
        box.append(slider, field);
        break;
      }
      case "checkbox": {
        const check = el("input", { type: "checkbox" });
        check.onchange = () => change(check.checked ? "on" : "off");
        show = (text) => { check.checked = text === "on"; };
        inputs.push(check);
        box.append(check, el("span", { className: "hint", textContent: "on" }));
        break;
      }
      case "color": {
        const picker = el("input", { type: "color" });
        picker.oninput = () => change(picker.value.toUpperCase(), { draft: true });
        picker.onchange = () => change(picker.value.toUpperCase());
        show = (text) => { picker.value = text.slice(0, 7).toLowerCase(); };
        inputs.push(picker);
        box.append(picker);
        break;
      }
      case "point": {
        const fx = el("input", { type: "text", inputmode: "decimal", title: "x in frame pixels" });
        const fy = el("input", { type: "text", inputmode: "decimal", title: "y in frame pixels" });
        const send = () => {
          fx.dataset.typing = fy.dataset.typing = "";
          change(`${fx.value.trim()},${fy.value.trim()}`);
        };
        for (const f of [fx, fy]) {
          keepWhileTyped(f);
          f.onchange = send;
        }
        show = (text) => {
          const [x, y] = (text || "").split(",");
          showUnlessTyped(fx, x ?? "");
          showUnlessTyped(fy, y ?? "");
          this.actions.pointShown?.(p.index);
        };
        inputs.push(fx, fy);
        box.append("x", fx, "y", fy);
        break;
      }
    }
    return { box, inputs, show };
  }

  crawlControls() {
    const field = el("input", { type: "text", id: "crawl-rate", inputmode: "decimal", size: 6,
                                title: "Conductivity State gained per second of the timeline; empty for no crawl" });
    const hint = el("div", { className: "hint", id: "crawl-hint" });
    field.onchange = () => this.actions.crawl(field.value.trim());
    return el("div", {}, el("div", { className: "controls" }, "Crawl", field, "per second"), hint);
  }

  // The rate that crawls smoothly for the lightning type shown, and the one
  // that makes a new bolt every frame.
  showCrawlHint(type) {
    const hint = this.container.querySelector("#crawl-hint");
    if (!hint) return;
    const fps = this.fps();
    const smooth = (CRAWL.smoothPerFrame[type] ?? CRAWL.smoothPerFrame.default) * fps;
    const flicker = CRAWL.newBoltPerFrame * fps;
    hint.textContent = `About ${+smooth.toFixed(2)} per second crawls smoothly at ${fps} fps; from ${+flicker.toFixed(2)} ` +
                       `per second every frame is a new bolt. ${CRAWL.note[type] ?? ""}`;
  }

  showValue(index, text) {
    const row = this.rows.get(index);
    if (row && row.show) row.show(text);
  }

  // The text a row shows now, as its parameter takes it.
  shownText(index) {
    const row = this.rows.get(index);
    const p = this.params.find((q) => q.index === index);
    if (p.kind === "point") return `${row.inputs[0].value},${row.inputs[1].value}`;
    return row.inputs[row.inputs.length - 1].value;
  }

  // Labels and enabled states, as the effect's UI updates give them.
  applyStates(states) {
    for (const s of states) {
      const row = this.rows.get(s.index);
      if (!row) continue;
      row.label.textContent = s.label;
      row.element.classList.toggle("disabled", !s.enabled);
      for (const input of row.inputs) input.disabled = !s.enabled;
    }
  }

  // Each refusal under its row; those of no row are returned.
  showRefusals(refusals) {
    const elsewhere = [];
    for (const r of refusals) {
      const row = this.rows.get(r.index);
      if (!row) { elsewhere.push(r); continue; }
      row.refusal.textContent = r.message;
      row.refusal.hidden = false;
      for (const input of row.inputs) input.classList.add("bad");
    }
    return elsewhere;
  }

  clearRefusal(index) {
    const row = this.rows.get(index);
    if (!row) return;
    row.refusal.hidden = true;
    row.refusal.textContent = "";
    for (const input of row.inputs) input.classList.remove("bad");
  }

  clearRefusals() {
    for (const index of this.rows.keys()) this.clearRefusal(index);
  }

  // Which rows have keys.
  markKeyed(isKeyed) {
    for (const [index, row] of this.rows) {
      if (row.keyButton) row.keyButton.classList.toggle("keyed", isKeyed(index));
    }
  }
}
