// The geometry of a long scrolling list of which only a window is in the page.
//
// Every item has a height: the one measured when it was last drawn, else an
// estimate. Offsets are the running sums of those heights; the items outside
// the window are stood in for by gaps of the height they would take, so the
// scroll bar, the scroll position and a jump to any item stay right.

export { indexAt, rangeBetween } from '../markdown/offsetRanges.js';

/**
 * Heights of the items of one list, measured or estimated, per item and view
 * ("card", "editor"). A height holds while the texts it was taken with are the
 * item's (items are changed in place): `texts` takes a note of them, `same`
 * tells whether an item still has them.
 */
export class ListHeights {
  constructor(estimate, { texts = () => null, same = () => true } = {}) {
    this.estimate = estimate;
    this.texts = texts;
    this.same = same;
    this.entries = new WeakMap();
  }

  entryOf(item) {
    let entry = this.entries.get(item);
    if (entry === undefined || !this.same(entry.texts, item)) {
      entry = { texts: this.texts(item), measured: {}, estimated: {} };
      this.entries.set(item, entry);
    }
    return entry;
  }

  heightOf(item, view) {
    if (item === null || typeof item !== 'object') return this.estimate(item, view);
    const entry = this.entryOf(item);
    return entry.measured[view] ?? (entry.estimated[view] ??= this.estimate(item, view));
  }

  /** Records a drawn height; returns how much it differs from the one used so far. */
  record(item, view, height) {
    if (item === null || typeof item !== 'object') return 0;
    const before = this.heightOf(item, view);
    this.entryOf(item).measured[view] = height;
    return height - before;
  }

  /** Offsets of the items' tops; the last entry is the height of the whole list. */
  offsets(items, viewOf) {
    const offsets = new Float64Array(items.length + 1);
    for (let i = 0; i < items.length; i += 1) {
      offsets[i + 1] = offsets[i] + this.heightOf(items[i], viewOf(items[i]));
    }
    return offsets;
  }
}

/** Offsets after item `index` changed height by `delta` (a new array). */
export function shiftOffsets(offsets, index, delta) {
  const shifted = Float64Array.from(offsets);
  for (let i = index + 1; i < shifted.length; i += 1) shifted[i] += delta;
  return shifted;
}

/**
 * Calls `onChange` now and whenever `element` scrolls or changes size;
 * returns a function that stops it.
 */
export function watchScrollArea(element, onChange) {
  onChange();
  element.addEventListener('scroll', onChange, { passive: true });
  const sizeWatch = typeof ResizeObserver === 'function' ? new ResizeObserver(onChange) : null;
  sizeWatch?.observe(element);
  return () => {
    element.removeEventListener('scroll', onChange);
    sizeWatch?.disconnect();
  };
}

/** The room an element takes in its list: its height and the space below it. */
export function outerHeight(element) {
  return element.offsetHeight + (parseFloat(getComputedStyle(element).marginBottom) || 0);
}

/**
 * What to put in the page: the window's items, the `kept` indices (an open
 * editor must not lose its text when scrolled away) and gaps standing in for
 * the rest. Gaps are keyed by their position among the gaps.
 */
export function windowPlan(offsets, range, kept = []) {
  const count = offsets.length - 1;
  const shown = [];
  for (const index of kept) {
    if (Number.isInteger(index) && index >= 0 && index < count && (index < range.start || index >= range.end)) {
      shown.push(index);
    }
  }
  for (let i = range.start; i < range.end; i += 1) shown.push(i);
  shown.sort((a, b) => a - b);

  const plan = [];
  let next = 0;
  let gaps = 0;
  const gap = (from, to) => {
    if (to > from) plan.push({ gap: gaps++, height: offsets[to] - offsets[from] });
  };
  for (const index of shown) {
    gap(next, index);
    plan.push({ index });
    next = index + 1;
  }
  gap(next, count);
  return plan;
}

// Sizes of a note card's parts in pixels, as the style sheet draws them.
const CARD_FRAME = 24 * 2 + 2 + 16; // padding, border, space below
const CARD_HEADER = 28 + 16; // title line, space below
const CARD_AGE = 20;
const CARD_TAGS = 30;
const EDITOR_HEIGHT = 520;

/** A plausible rendered height for a Markdown body not drawn yet (no text copied). */
export function estimateBodyHeight(markdown) {
  if (!markdown) return 0;
  const text = String(markdown);
  const CHARS_PER_ROW = 95;
  const ROW = 25;
  const CODE_ROW = 21;
  let height = 0;
  let inCode = false;
  let from = 0;
  while (from <= text.length) {
    let to = text.indexOf('\n', from);
    if (to < 0) to = text.length;
    let first = from;
    while (first < to && (text.charCodeAt(first) === 32 || text.charCodeAt(first) === 9)) first += 1;
    if (text.startsWith('```', first)) {
      // A fence opens or closes a block with its own padding.
      height += inCode ? 24 : 40;
      inCode = !inCode;
    } else if (inCode) {
      height += CODE_ROW;
    } else if (first >= to || (first === to - 1 && text.charCodeAt(first) === 13)) {
      height += 10;
    } else {
      height += Math.max(1, Math.ceil((to - from) / CHARS_PER_ROW)) * ROW;
    }
    if (height >= 20000) return 20000;
    from = to + 1;
  }
  return Math.round(height);
}

function isBlank(value) {
  return value === undefined || value === null || value === false || value === 0 || value === '';
}

/** A plausible height of a whole note card (or its editor) before it is drawn. */
export function estimateCardHeight(section, view = 'card') {
  if (view === 'editor') return EDITOR_HEIGHT;
  const content = typeof section?.content === 'string' ? section.content : isBlank(section?.content) ? '' : String(section.content);
  const tags = Array.isArray(section?.tags) && section.tags.length > 0;
  return CARD_FRAME + CARD_HEADER + (isBlank(section?.timestamp) ? 0 : CARD_AGE) + (tags ? CARD_TAGS : 0) +
    estimateBodyHeight(content);
}

/** What a card's drawn height depends on: its texts. */
export const cardTexts = {
  texts: (section) => ({
    title: section.title,
    content: section.content,
    tags: section.tags,
    tagCount: section.tags?.length,
    timestamp: section.timestamp,
  }),
  same: (texts, section) =>
    texts.title === section.title &&
    texts.content === section.content &&
    texts.tags === section.tags &&
    texts.tagCount === section.tags?.length &&
    texts.timestamp === section.timestamp,
};
