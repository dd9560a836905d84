// A page's look: the committed values (parameter index -> text) and keys
// ({index, frame, value}), the values of controls being dragged, and the
// current frame; and the candidate looks a change, a key or a crawl makes
// of it. Shared by every page with the effect's panel (the preview's, the
// playground's); each page checks a candidate with the value model before
// it becomes the look. `state` is the page's own object holding values,
// keys, live and frame.

export const keysOf = (state, index) => state.keys.filter((k) => k.index === index);

// The look a picture of the current frame is asked with: a control being
// dragged put in, as its key at this frame when the parameter is keyed.
export function lookNow(state) {
  const values = { ...state.values };
  let keys = state.keys;
  for (const [index, text] of Object.entries(state.live)) {
    const i = Number(index);
    if (keysOf(state, i).length) {
      keys = [...keys.filter((k) => !(k.index === i && k.frame === state.frame)), { index: i, frame: state.frame, value: text }];
    } else {
      values[i] = text;
    }
  }
  return { values, keys };
}

// One change: a keyed parameter gets a key at the current frame, any other its value.
export function withChange(state, index, text) {
  const values = { ...state.values };
  let keys = state.keys;
  if (keysOf(state, index).length) {
    keys = [...state.keys.filter((k) => !(k.index === index && k.frame === state.frame)),
            { index, frame: state.frame, value: text }];
  } else {
    values[index] = text;
  }
  return { values, keys };
}

// The key at the current frame removed, or one made of the value shown;
// without keys the parameter keeps the value it shows now.
export function withKeyToggled(state, index, shownText) {
  const here = state.keys.find((k) => k.index === index && k.frame === state.frame);
  const keys = here ? state.keys.filter((k) => k !== here)
                    : [...state.keys, { index, frame: state.frame, value: shownText }];
  const values = { ...state.values };
  if (!keys.some((k) => k.index === index)) values[index] = shownText;
  return { values, keys };
}

// A crawl is two keys: the state's value at the first frame, and that plus
// rate × duration at the last; an empty text removes it.
export function withCrawl(state, index, text, rate, { first, last, fps }) {
  let keys = state.keys.filter((k) => k.index !== index);
  const values = { ...state.values };
  if (text !== "") {
    const keyed = state.keys.find((k) => k.index === index);
    const start = Number(keyed ? keyed.value : state.values[index]);
    // As the renderer lays a crawl, to the last bit: a preset with this crawl
    // renders the frames the page shows.
    const end = start + (rate * (last - first)) / fps;
    keys = [...keys, { index, frame: first, value: String(start) }];
    if (last !== first) keys.push({ index, frame: last, value: String(end) });
    values[index] = String(start);
  }
  return { values, keys };
}

// Changes checked one after another, each built on what the one before
// left, so two quick changes never undo each other: check(candidate, index)
// answers whether the candidate became the look.
export function proposer(check) {
  let last = Promise.resolve();
  return (makeCandidate, index = null) => {
    const result = last.then(() => check(makeCandidate(), index));
    last = result.catch(() => false);
    return result;
  };
}
