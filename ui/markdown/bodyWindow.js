// A long note's body of which only the blocks near the visible part of the note list are in
// the page, with gaps of their height standing in for the rest (geometry in partHeights.js).
// Laying out a note of megabytes would take seconds and gigabytes; the blocks out of view keep
// their HTML only, or not even that: a part may be given as a function that makes its HTML,
// called the first time its block comes near the view (or earlier, by makeBlock). A block is
// drawn from the same part HTML, part by part, whenever it comes near the view again; its
// measured height then replaces the estimate, and when it is above what the user looks at, the
// list scrolls by the difference so that nothing moves on screen.
//
//   new BodyWindow(target, { scroller, view, measure })
//     target                      the card body; emptied
//     scroller                    the element the body scrolls in (default: the page)
//     view()                      the visible part, in pixels from the body's top: { top, bottom }
//                                 (default: the scroller's visible part)
//     measure(element)            a drawn block's { height, marginTop, marginBottom }
//   addPart(html, chars)          appends a part (its HTML, or a function that makes it): to the
//                                 last block, or to a new one once the last holds `blockChars`
//                                 characters; gives { block, part }
//   made(index), makeBlock(index) whether every part of a block has its HTML; makes it
//   makeOnePart(index)            makes the first part of a block not made yet
//   nextToMake()                  the block nearest below (else above) the view with a part to make,
//                                 -1 when there is none
//   replacePart({ block, part }, html)
//   setRest(chars)                characters still to be converted (stood in for below the blocks)
//   finish()                      every part added: the last block is the body's last
//   html()                        the HTML of all parts, in order (what the whole body shows),
//                                 making those not made yet
//   saved(), restore(saved)       a finished body's blocks and heights, to draw it again at once
//   update()                      puts in the page the blocks near the view (also on scroll)
//   stop()                        stops watching the page

import { BlockHeights, blocksNear } from './partHeights.js';

const BLOCK_CHARS = 6 * 1024;
// Drawn beyond each edge of the visible part, at least this much.
const MIN_MARGIN = 600;

/** The room a drawn block takes and the margins of its children at its edges. */
export function measureBlock(element) {
  const box = element.getBoundingClientRect();
  const first = element.firstElementChild;
  const last = element.lastElementChild;
  // Only margins of elements at the very edges reach the block's edges.
  const marginTop = first && element.firstChild === first ? first.getBoundingClientRect().top - box.top : 0;
  const marginBottom = last && element.lastChild === last ? box.bottom - last.getBoundingClientRect().bottom : 0;
  return { height: box.height, marginTop: Math.max(0, marginTop), marginBottom: Math.max(0, marginBottom) };
}

export class BodyWindow {
  constructor(target, { scroller = null, view = null, measure = measureBlock, blockChars = BLOCK_CHARS } = {}) {
    this.target = target;
    this.measure = measure;
    this.blockChars = blockChars;
    this.heights = new BlockHeights();
    // { parts: [html], element, chars }
    this.blocks = [];
    this.finished = false;
    this.stopped = false;
    this.shown = { start: 0, end: 0 };
    const doc = target.ownerDocument;
    this.above = doc.createElement('div');
    this.below = doc.createElement('div');
    for (const gap of [this.above, this.below]) {
      gap.className = 'markdown-gap';
      gap.setAttribute('aria-hidden', 'true');
    }
    target.replaceChildren(this.above, this.below);

    this.scroller = scroller ?? null;
    this.view = view ?? (() => this.visiblePart());
    this.onScroll = () => this.update();
    (this.scroller ?? doc.defaultView)?.addEventListener('scroll', this.onScroll, { passive: true });
    this.sizeWatch = typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => this.onResized(entries)) : null;
    this.sizeWatch?.observe(target);
  }

  visiblePart() {
    const body = this.target.getBoundingClientRect();
    if (this.scroller) {
      const area = this.scroller.getBoundingClientRect();
      return { top: area.top - body.top, bottom: area.top - body.top + this.scroller.clientHeight };
    }
    const height = this.target.ownerDocument.defaultView?.innerHeight ?? 0;
    return { top: -body.top, bottom: height - body.top };
  }

  addPart(html, chars) {
    let block = this.blocks.length - 1;
    if (block < 0 || this.blocks[block].chars >= this.blockChars) {
      block = this.heights.add(chars);
      this.blocks.push({ parts: [html], element: null, chars });
    } else {
      const shown = this.blocks[block];
      shown.parts.push(html);
      shown.chars += chars;
      this.heights.grow(block, chars);
      if (shown.element) {
        shown.element.insertAdjacentHTML('beforeend', this.partHtml(block, shown.parts.length - 1));
        this.remeasure([block]);
      }
    }
    return { block, part: this.blocks[block].parts.length - 1 };
  }

  /** A part's HTML, made now if it was not yet. */
  partHtml(block, part) {
    const parts = this.blocks[block].parts;
    if (typeof parts[part] === 'function') parts[part] = parts[part]();
    return parts[part];
  }

  made(index) {
    return this.blocks[index].parts.every((html) => typeof html === 'string');
  }

  makeBlock(index) {
    for (let part = 0; part < this.blocks[index].parts.length; part += 1) this.partHtml(index, part);
  }

  makeOnePart(index) {
    const part = this.blocks[index].parts.findIndex((html) => typeof html === 'function');
    if (part >= 0) this.partHtml(index, part);
  }

  nextToMake() {
    const { start, end } = this.shown;
    for (let i = start; i < end; i += 1) if (!this.made(i)) return i;
    for (let i = end; i < this.blocks.length; i += 1) if (!this.made(i)) return i;
    for (let i = start - 1; i >= 0; i -= 1) if (!this.made(i)) return i;
    return -1;
  }

  replacePart({ block, part }, html) {
    const shown = this.blocks[block];
    shown.parts[part] = html;
    if (shown.element) {
      this.fill(shown.element, block);
      this.remeasure([block]);
    }
  }

  setRest(chars) {
    this.heights.rest = chars;
  }

  finish() {
    this.finished = true;
    this.heights.rest = 0;
    const last = this.blocks[this.blocks.length - 1];
    if (last?.element) {
      last.element.classList.add('last-part');
      this.remeasure([this.blocks.length - 1]);
    }
  }

  saved() {
    return {
      blocks: this.blocks.map(({ parts, chars }) => ({ parts: parts.slice(), chars })),
      heights: this.heights.snapshot(),
    };
  }

  restore({ blocks, heights }) {
    this.blocks = blocks.map(({ parts, chars }) => ({ parts: parts.slice(), element: null, chars }));
    this.heights.restore(heights);
    this.finish();
  }

  html() {
    this.blocks.forEach((_, index) => this.makeBlock(index));
    return this.blocks.map((block) => block.parts.join('')).join('');
  }

  fill(element, index) {
    element.textContent = '';
    this.makeBlock(index);
    // Each part on its own, as it was sanitised: its HTML is parsed in the block as it would be
    // in the whole body.
    for (const html of this.blocks[index].parts) element.insertAdjacentHTML('beforeend', html);
  }

  /** The block's element, drawn from its parts. */
  draw(index) {
    const element = this.target.ownerDocument.createElement('div');
    element.className = 'markdown-part';
    if (index === 0) element.classList.add('first-part');
    if (this.finished && index === this.blocks.length - 1) element.classList.add('last-part');
    this.fill(element, index);
    return element;
  }

  update() {
    // Blocks drawn take their measured heights, which may bring others near: a few rounds.
    for (let round = 0; round < 4 && this.updateOnce(); round += 1);
  }

  /** Draws the blocks near the view; whether it drew any. */
  updateOnce() {
    if (this.stopped) return false;
    const offsets = this.heights.offsets();
    const { top, bottom } = this.view();
    const margin = Math.max(MIN_MARGIN, bottom - top);
    const range = blocksNear(offsets, top, bottom, margin);
    const drawn = [];
    for (let i = this.shown.start; i < this.shown.end; i += 1) {
      if (i >= range.start && i < range.end) continue;
      const block = this.blocks[i];
      this.sizeWatch?.unobserve(block.element);
      block.element.remove();
      block.element = null;
    }
    let next = this.below;
    for (let i = range.end - 1; i >= range.start; i -= 1) {
      const block = this.blocks[i];
      if (!block.element) {
        block.element = this.draw(i);
        this.target.insertBefore(block.element, next);
        this.sizeWatch?.observe(block.element);
        drawn.push(i);
      }
      next = block.element;
    }
    this.shown = range;
    this.placeGaps(offsets);
    // Measured at once, so that the next frame shows them where they belong.
    if (drawn.length > 0) this.remeasure(drawn, top);
    return drawn.length > 0;
  }

  placeGaps(offsets = this.heights.offsets()) {
    const { start, end } = this.shown;
    const total = this.heights.total(offsets);
    const shownRoom = end > start ? offsets[end] - offsets[start] : 0;
    this.above.style.height = `${end > start ? offsets[start] : total}px`;
    this.below.style.height = `${end > start ? total - offsets[end] : 0}px`;
    // The margin the first drawn block shares with the one above sits in the gap already.
    for (let i = start; i < end; i += 1) {
      const overlap = this.heights.overlap(i);
      this.blocks[i].element.style.marginTop = overlap > 0 ? `${-overlap}px` : '';
    }
    return shownRoom;
  }

  /**
   * Takes the drawn heights of these blocks; a change above the visible part (`top`, where the
   * user looks) is scrolled away.
   */
  remeasure(indices, top = null) {
    if (this.stopped) return;
    let offsets = null;
    let shift = 0;
    let changed = false;
    for (const index of indices) {
      const element = this.blocks[index]?.element;
      if (!element?.isConnected) continue;
      offsets ??= this.heights.offsets();
      const delta = this.heights.record(index, this.measure(element));
      if (delta === 0) continue;
      changed = true;
      if (top !== null && offsets[index + 1] <= top) shift += delta;
    }
    if (!changed) return;
    this.placeGaps();
    if (shift !== 0 && this.scroller) this.scroller.scrollTop += shift;
  }

  onResized(entries) {
    if (this.stopped) return;
    const indices = [];
    for (const { target } of entries) {
      if (target === this.target) continue;
      for (let index = this.shown.start; index < this.shown.end; index += 1) {
        if (this.blocks[index].element !== target) continue;
        indices.push(index);
        break;
      }
    }
    if (indices.length > 0) this.remeasure(indices, this.view().top);
    // The view or the body's width changed: other blocks may be near now.
    this.update();
  }

  stop() {
    this.stopped = true;
    (this.scroller ?? this.target.ownerDocument.defaultView)?.removeEventListener('scroll', this.onScroll);
    this.sizeWatch?.disconnect();
  }
}
