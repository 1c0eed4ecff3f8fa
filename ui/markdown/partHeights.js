// The geometry of a long note's body of which only the blocks near the view are in the page
// (bodyWindow.js). The body is a column of blocks, each a block formatting context of its own
// holding some of the body's parts, followed by the text not converted yet (the rest).
//
// A block's height is the one measured when it was last in the page, else an estimate from its
// length. Blocks do not let their children's margins out, so that a block's height is its whole
// room; the margins two neighbours' children would have collapsed into one are taken back with
// a negative margin on the lower block (its overlap), so the layout is that of one column.
// The blocks out of the page are stood in for by gaps of the height they would take.
//
//   new BlockHeights({ pxPerChar })
//     add(chars)                  a new block of `chars` characters (estimated); gives its index
//     grow(index, chars)          more characters in a block (estimated again)
//     record(index, { height, marginTop, marginBottom })
//                                 a measured block (its height with its children's margins, and
//                                 those margins at its edges); gives the change in its room
//     rest                        characters not in any block yet (set by the caller)
//     overlap(index)              the margin a block shares with the one above it
//     offsets()                   tops of the blocks' rooms; the last entry is where the rest starts
//     total(offsets)              the height of the whole body
//     snapshot(), restore(snapshot)   what is known of the blocks, kept to draw the body again
//   blocksNear(offsets, top, bottom, margin)
//                                 the blocks [start, end) reaching into [top - margin,
//                                 bottom + margin); none when that lies outside the blocks

import { rangeBetween } from './offsetRanges.js';

// Pixels a character of Markdown takes before any block was measured: about a line of the
// card's text for 90 characters, with room for blank lines and headings.
const PX_PER_CHAR = 0.3;

export class BlockHeights {
  constructor({ pxPerChar = PX_PER_CHAR } = {}) {
    this.pxPerChar = pxPerChar;
    // { chars, height, marginTop, marginBottom, measured }
    this.blocks = [];
    this.rest = 0;
    this.measuredChars = 0;
    this.measuredHeight = 0;
  }

  get length() {
    return this.blocks.length;
  }

  /** A copy of what is known of the blocks, for a body drawn again later (restore). */
  snapshot() {
    return { blocks: this.blocks.map((block) => ({ ...block })), pxPerChar: this.pxPerChar };
  }

  restore({ blocks, pxPerChar }) {
    this.blocks = blocks.map((block) => ({ ...block }));
    this.pxPerChar = pxPerChar;
    this.measuredChars = 0;
    this.measuredHeight = 0;
    for (const block of this.blocks) {
      if (!block.measured) continue;
      this.measuredChars += block.measuredChars;
      this.measuredHeight += block.height;
    }
  }

  // Not rounded: the rest's estimate and the blocks cut off it then keep the same sum, so that
  // making a part far from the view leaves the body's height (and the note list) alone.
  estimate(chars) {
    return chars * this.pxPerChar;
  }

  add(chars) {
    this.blocks.push({ chars, height: this.estimate(chars), marginTop: 0, marginBottom: 0, measured: false });
    return this.blocks.length - 1;
  }

  grow(index, chars) {
    const block = this.blocks[index];
    block.chars += chars;
    // Its measured height is that of fewer characters: estimated again until measured again.
    if (block.measured) {
      this.measuredChars -= block.measuredChars;
      this.measuredHeight -= block.height;
      Object.assign(block, { measured: false, marginTop: 0, marginBottom: 0 });
    }
    block.height = this.estimate(block.chars);
  }

  overlap(index) {
    if (index <= 0 || index >= this.blocks.length) return 0;
    const above = this.blocks[index - 1].marginBottom;
    const own = this.blocks[index].marginTop;
    // Adjoining margins collapse into the larger one (both positive, as the style sheet has them).
    return Math.max(0, Math.min(above, own));
  }

  /** The room of block `index`: its height less the margin it shares with the one above. */
  room(index) {
    return this.blocks[index].height - this.overlap(index);
  }

  record(index, { height, marginTop = 0, marginBottom = 0 }) {
    const block = this.blocks[index];
    const before = this.room(index) + (index + 1 < this.blocks.length ? this.room(index + 1) : 0);
    if (block.measured) {
      this.measuredChars -= block.measuredChars;
      this.measuredHeight -= block.height;
    }
    Object.assign(block, { height, marginTop, marginBottom, measured: true, measuredChars: block.chars });
    this.measuredChars += block.chars;
    this.measuredHeight += height;
    // Estimates from now on follow what the measured blocks took.
    if (this.measuredChars > 0 && this.measuredHeight > 0) this.pxPerChar = this.measuredHeight / this.measuredChars;
    const after = this.room(index) + (index + 1 < this.blocks.length ? this.room(index + 1) : 0);
    return after - before;
  }

  offsets() {
    const offsets = new Float64Array(this.blocks.length + 1);
    for (let i = 0; i < this.blocks.length; i += 1) offsets[i + 1] = offsets[i] + this.room(i);
    return offsets;
  }

  restHeight() {
    return this.estimate(this.rest);
  }

  total(offsets = this.offsets()) {
    return offsets[offsets.length - 1] + this.restHeight();
  }
}

export function blocksNear(offsets, top, bottom, margin) {
  const count = offsets.length - 1;
  const from = top - margin;
  const to = bottom + margin;
  if (count <= 0 || to <= 0 || from >= offsets[count] || to <= from) return { start: 0, end: 0 };
  return rangeBetween(offsets, from, to);
}
