// Where one large block of a note (a table, a list, a block quote, code, a paragraph) can be cut
// into windows, so that a note made of a single block of megabytes is lexed and drawn in parts
// like any other long note (bodyInParts.js). A window cut inside a block is lexed after a
// context written before it (its prefix), which makes the lexer read the window as it does in
// the whole text:
//   - a table's rows after its header and delimiter row;
//   - a fenced code block's lines after its opening fence; an indented one's lines alone;
//   - a paragraph's lines (none of which could start a block of its own) alone;
//   - a list from an item's marker line, or from a line that goes on with an item's text, after
//     the marker lines of the items that hold it, empty (or, for the one whose text goes on,
//     with a placeholder that is taken out of the tokens again);
//   - a block quote from a line that goes on with its text, or that follows a blank quote line.
// What the window's HTML lacks or has twice against the whole (a table's header, a list's
// number, margins, a code block's copy button) is mended on its sanitised tree (decorate): its
// first elements down the context's chain carry on the block from the part before
// ("continued"), its last ones go on in the next part ("continues"). A table cut into parts
// has fixed column widths, worked out once from its first rows, so that its columns line up.
//
//   LARGE_REGION                  a run of text without a window cut at least this long is
//                                 looked at for a large block
//   findLargeBlock(source, from, regionEnd, lexBlocks)
//                                 the large block that the text from `from` leads to:
//                                 { start, block } (a LargeBlock), or null
//   LargeBlock
//     nextCut(from, size)         the window from `from` (a line inside the block): { end, next }
//                                 with `next` the context of the window after it, or null at the
//                                 end of the region
//     lazy                        whether the window just cut may be taken without lexing it: the
//                                 block holds no raw HTML or link definition (its tokens change no
//                                 state after it) and no line of it left a doubt where the block
//                                 ends (which lexing tells)
//     endIn(from, end, context, tokens)
//                                 where the block ends, if it does, inside this window (lexed
//                                 after its context's prefix; `from` when it ended before it);
//                                 null when it goes on
//   codeTextAt(source, start, lexBlocks)
//                                 the whole text of the code block at `start`
//   lexInContext(lex, source, from, end, context)
//                                 the tokens of a window read after its context's prefix, the
//                                 placeholder taken out
//   decorate(root, { context, next, block }, highlighted)
//                                 mends a part's sanitised tree: `context` is the part's own,
//                                 `next` the next part's (null where the block does not go on);
//                                 an unlabelled code block's lines from `highlighted`, the
//                                 whole code's detection cut into lines (highlightedLines), else
//                                 plain
//   highlightedLines(html)        highlighted code cut into lines of whole markup

import { DEEPEST_NESTING } from './nestingLimit.js';

export const LARGE_REGION = 32 * 1024;
// How much of a region is lexed to see which block it holds.
const PROBE = 16 * 1024;
// Rows a table's column widths are worked out from; their share of the width is kept within these.
const SAMPLE_ROWS = 200;
const NARROWEST_COLUMN = 3;
const WIDEST_COLUMN = 60;
const PLACEHOLDER = 'x';

/** Where the line holding `at` ends (its line break's offset, or the text's end). */
function lineEnd(source, at) {
  const end = source.indexOf('\n', at);
  return end < 0 ? source.length : end;
}

/** The start of the line after the one holding `at` (the text's end after the last). */
function nextLine(source, at) {
  const end = source.indexOf('\n', at);
  return end < 0 ? source.length : end + 1;
}

function isBlank(line) {
  return /^[ \t]*$/.test(line);
}

function indentOf(line) {
  let column = 0;
  for (const char of line) {
    if (char === ' ') column += 1;
    else if (char === '\t') column += 4 - (column % 4);
    else break;
  }
  return column;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const SETEXT_UNDERLINE = /^ {0,3}(?:=+|-+)[ \t]*$/m;
const TABLE_ENDS = /^(?: {4}|\t| {0,3}(?:[#>]|`{3}|~{3}|<|(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)))/;
// A line after which a list or a paragraph may end, or go on in a way only lexing tells.
const MAY_END = /^ {0,3}(?:[#><]|`{3}|~{3})/;
const MARKER = /^([ \t]*)([-+*]|(\d{1,9})[.)])(?=[ \t]|$)([ \t]*)/;

/**
 * A line that goes on with a paragraph wherever it stands and starts nothing of its own when it
 * is read first: plain text, at most three columns in. `markersAreText`: a list marker is text
 * there (lists nested as deep as they go).
 */
function isPlainLine(line, markersAreText = false) {
  if (isBlank(line) || THEMATIC_BREAK.test(line) || SETEXT_UNDERLINE.test(line)) return false;
  const text = line.trimStart();
  if (/^[#>|<=_`~[]/.test(text)) return false;
  if (/^([-+*]|\d{1,9}[.)])(?:[ \t]|$)/.test(text)) return markersAreText;
  if (/^[-+*]/.test(text) && /^[-+*][-+* \t]*$/.test(text)) return false;
  return true;
}

/** A table's column widths, in shares of its width, from the cells' lengths in its first rows. */
function columnShares(lines) {
  const widths = [];
  for (const line of lines) {
    const cells = line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|');
    cells.forEach((cell, i) => {
      const length = Math.min(WIDEST_COLUMN, Math.max(NARROWEST_COLUMN, cell.trim().length));
      widths[i] = Math.max(widths[i] ?? 0, length);
    });
  }
  const total = widths.reduce((sum, width) => sum + width, 0);
  return widths.map((width) => width / total);
}

export class LargeBlock {
  constructor(source, start, regionEnd, kind) {
    this.source = source;
    this.start = start;
    this.regionEnd = regionEnd;
    this.kind = kind;
    // The next line to look at for a cut, and what the lines before it left open.
    this.scanned = start;
    this.closed = false;
    // Cut by looking at its lines alone until one leaves a doubt (see lazy).
    this.lazy = false;
    this.doubt = false;
    this.previous = null;
    this.inFence = null;
    // A list's open items: { indent, content, markerLine, spaces, ordered, first, index, bullet }.
    this.items = [];
    this.afterBlank = false;
    this.columns = null;
    this.prefix = '';
    if (kind === 'table') this.openTable();
    if (kind === 'code') this.openCode();
  }

  /** Reads a line from `this.scanned` on; gives it and moves past it. */
  readLine() {
    const from = this.scanned;
    const end = lineEnd(this.source, from);
    this.scanned = end + 1;
    return this.source.slice(from, end);
  }

  openTable() {
    const header = this.readLine();
    const delimiter = this.readLine();
    this.prefix = `${header}\n${delimiter}\n`;
    const sample = [header];
    let at = this.scanned;
    for (let row = 0; row < SAMPLE_ROWS && at < this.regionEnd; row += 1) {
      const end = lineEnd(this.source, at);
      sample.push(this.source.slice(at, end));
      at = end + 1;
    }
    this.columns = columnShares(sample);
  }

  openCode() {
    const first = this.source.slice(this.start, lineEnd(this.source, this.start));
    const fence = FENCE.exec(first);
    // Lines of the code read so far: where a window's lines are in the whole code.
    this.codeLines = 0;
    if (fence) {
      this.fence = fence[1];
      this.prefix = `${first}\n`;
      this.unlabelled = first.slice(fence[0].length).trim() === '';
      this.readLine();
    } else {
      this.fence = null;
      this.unlabelled = true;
    }
  }

  /** Whether `line`, in a fenced block, closes it. */
  closesFence(line) {
    const found = FENCE.exec(line);
    return !!found && found[1][0] === this.fence[0] && found[1].length >= this.fence.length &&
      isBlank(line.slice(found[0].length));
  }

  /**
   * The context of a window starting at the line just read (`line`), or null when no window
   * may start there (or none is `wanted`); keeps what the line leaves open for the lines after it.
   */
  contextAt(line, wanted = true) {
    const context = this.readContext(line, wanted);
    return wanted ? context : null;
  }

  readContext(line, wanted) {
    const previous = this.previous;
    this.previous = line;
    switch (this.kind) {
      case 'table':
        // A blank line or a line that starts a block ends the table.
        if (isBlank(line) || TABLE_ENDS.test(line) || THEMATIC_BREAK.test(line)) this.closed = true;
        return this.closed ? null : { prefix: this.prefix, chain: ['table'] };
      case 'code': {
        const line0 = this.codeLines;
        this.codeLines += 1;
        if (this.fence !== null) {
          if (this.closesFence(line)) this.closed = true;
          return this.closed ? null : { prefix: this.prefix, chain: ['pre'], line: line0 };
        }
        if (!isBlank(line) && indentOf(line) < 4) this.closed = true;
        return !this.closed && !isBlank(line) && previous !== null && !isBlank(previous)
          ? { prefix: '', chain: ['pre'], line: line0 } : null;
      }
      case 'paragraph':
        if (!isPlainLine(line)) this.doubt = true;
        return previous !== null && isPlainLine(previous) && isPlainLine(line) ? { prefix: '', chain: ['p'] } : null;
      case 'blockquote':
        return this.quoteContext(previous, line);
      case 'list':
        return this.listContext(line, wanted);
      default:
        return null;
    }
  }

  quoteContext(previous, line) {
    if (previous === null) return null;
    const depth = (text) => /^(?: {0,3}>[ \t]?)*/.exec(text)[0];
    const markers = depth(line);
    const count = (markers.match(/>/g) ?? []).length;
    if (count === 0) this.doubt = true;
    if (count === 0 || count !== (depth(previous).match(/>/g) ?? []).length) return null;
    const text = line.slice(markers.length);
    const before = previous.slice(depth(previous).length);
    if (!isPlainLine(text)) return null;
    const chain = Array(count).fill('blockquote');
    if (isBlank(before)) return { prefix: '', chain };
    return isPlainLine(before) ? { prefix: '', chain: [...chain, 'p'] } : null;
  }

  /** A list's line: the items it opens or closes, and the context of a window starting there. */
  listContext(line, wanted) {
    const blank = isBlank(line);
    const afterBlank = this.afterBlank;
    this.afterBlank = blank;
    if (blank) return null;
    const fence = FENCE.exec(line.replace(/^[ \t]*/, ''));
    if (this.inFence !== null) {
      if (fence && fence[1][0] === this.inFence[0] && fence[1].length >= this.inFence.length) this.inFence = null;
      return null;
    }
    const indent = indentOf(line);
    if (MAY_END.test(line) || THEMATIC_BREAK.test(line)) this.doubt = true;
    const marker = MARKER.exec(line);
    const atLimit = this.items.length >= DEEPEST_NESTING;
    if (marker && !THEMATIC_BREAK.test(line) && !(atLimit && indent >= this.items.at(-1).content)) {
      // Items this marker is not inside of are closed; one at the same place is its sibling.
      let sibling = null;
      while (this.items.length > 0 && indent < this.items.at(-1).content) sibling = this.items.pop();
      const ordered = marker[3] !== undefined;
      const bullet = marker[2].slice(-1);
      const sameList = sibling !== null && sibling.ordered === ordered && sibling.bullet === bullet;
      // Five spaces or more after the marker: the text is code, one space in.
      const spaces = marker[4].length >= 5 || marker[0].length === line.length ? 1 : marker[4].length;
      const markerEnd = marker[1].length + marker[2].length;
      const item = {
        indent,
        content: indentOf(line.slice(0, markerEnd)) + spaces,
        markerLine: line.slice(0, markerEnd),
        spaces,
        ordered,
        bullet,
        first: sameList ? sibling.first : ordered ? Number(marker[3]) : 1,
        index: sameList ? sibling.index + 1 : 0,
      };
      const ancestors = wanted ? this.items.slice() : null;
      this.items.push(item);
      const opens = FENCE.exec(line.slice(markerEnd).trimStart());
      if (opens) this.inFence = opens[1];
      if (!sameList && sibling !== null) {
        this.doubt = true;
        return null;
      }
      return wanted ? this.listWindowContext(ancestors, item, false) : null;
    }
    if (fence && indent >= (this.items.at(-1)?.content ?? 0)) {
      this.inFence = fence[1];
      return null;
    }
    if (afterBlank) {
      while (this.items.length > 0 && indent < this.items.at(-1).content) this.items.pop();
      return null;
    }
    // Text going on with the innermost item's paragraph.
    if (!wanted || this.items.length === 0 || !isPlainLine(line, atLimit)) return null;
    return this.listWindowContext(this.items.slice(), null, true);
  }

  listWindowContext(ancestors, item, goesOnWithText) {
    const chain = [];
    for (const ancestor of ancestors) chain.push(ancestor.ordered ? 'ol' : 'ul', 'li');
    if (item !== null) chain.push(item.ordered ? 'ol' : 'ul');
    else chain.push('p?');
    // Items opened empty, so that the list in the innermost is its first block whatever its
    // number; one whose text goes on, with a placeholder paragraph.
    const lines = ancestors.map((ancestor) => ancestor.markerLine);
    if (goesOnWithText) lines[lines.length - 1] += `${' '.repeat(ancestors.at(-1).spaces)}${PLACEHOLDER}`;
    return {
      prefix: lines.map((line) => `${line}\n`).join(''),
      chain,
      // The number each list on the way starts from in this window.
      starts: [...ancestors.map((ancestor) => ancestor.first + ancestor.index), ...(item ? [item.first + item.index] : [])],
      ancestors: ancestors.length,
      goesOnWithText,
    };
  }

  nextCut(from, size) {
    if (this.scanned < from) this.scanned = from;
    while (this.scanned < this.regionEnd) {
      const at = this.scanned;
      const line = this.readLine();
      // Lines before the cut's place only move the scan on.
      const next = this.contextAt(line, at >= from + size);
      if (next !== null) return { end: at, next };
      // The block ended (a closing fence, a table's last row): the window ends with it.
      if (this.closed) return { end: this.fence ? Math.min(this.scanned, this.source.length) : at, next: null };
    }
    return { end: Math.min(this.scanned, this.regionEnd), next: null };
  }

  endIn(from, end, context, tokens) {
    const prefix = context?.prefix ?? '';
    let index = 0;
    while (tokens[index]?.type === 'space') index += 1;
    const first = tokens[index];
    if (first === undefined) return end;
    const rest = tokens.slice(index + 1).some((token) => token.type !== 'space');
    if (!rest) return null;
    let consumed = 0;
    for (let i = 0; i <= index; i += 1) consumed += tokens[i].raw.length;
    return Math.max(from, Math.min(end, from + consumed - prefix.length));
  }
}

/** The text of the code block at `start` (as its element shows it, with the last line break). */
export function codeTextAt(source, start, lexBlocks) {
  const block = new LargeBlock(source, start, source.length, 'code');
  const { end } = block.nextCut(start, Infinity);
  const code = lexBlocks(source.slice(start, end)).find((token) => token.type === 'code');
  return code === undefined ? null : `${code.text}\n`;
}

function occursIn(source, text, from, to) {
  const at = source.indexOf(text, from);
  return at >= 0 && at < to;
}

const KINDS = new Set(['table', 'code', 'paragraph', 'blockquote', 'list']);

export function findLargeBlock(source, from, regionEnd, lexBlocks) {
  const probeEnd = Math.min(regionEnd, nextLine(source, from + PROBE));
  const tokens = lexBlocks(source.slice(from, probeEnd));
  let last = tokens.length - 1;
  while (last >= 0 && tokens[last].type === 'space') last -= 1;
  if (last < 0 || !KINDS.has(tokens[last].type)) return null;
  let start = from;
  for (let i = 0; i < last; i += 1) start += tokens[i].raw.length;
  // The block, and everything before it, as the whole text reads it.
  if (start > from && source[start - 1] !== '\n') return null;
  const kind = tokens[last].type;
  if (kind === 'paragraph' && SETEXT_UNDERLINE.test(source.slice(start, regionEnd))) return null;
  const block = new LargeBlock(source, start, regionEnd, kind);
  // Without raw HTML or link definitions, a window's tokens change nothing after it.
  block.lazy = !occursIn(source, '<', start, regionEnd) && !occursIn(source, ']:', start, regionEnd);
  return { start, block };
}

/** Drops the placeholder text of the items a window's list context opened. */
function dropPlaceholders(tokens, context) {
  let list = tokens.find((token) => token.type !== 'space');
  for (let level = 0; level < context.starts.length && list?.type === 'list'; level += 1) {
    if (list.ordered) list.start = context.starts[level];
    if (level >= context.ancestors) break;
    const item = list.items[0];
    if (level === context.ancestors - 1 && context.goesOnWithText) {
      const text = item.tokens[0];
      // "x" and the line break after it.
      if (text?.tokens) text.tokens.splice(0, 2);
      break;
    }
    const nested = item.tokens.findIndex((token) => token.type === 'list');
    if (nested < 0) break;
    item.tokens.splice(0, nested);
    list = item.tokens[0];
  }
  return tokens;
}

export function lexInContext(lex, source, from, end, context) {
  if (!context) return lex(source.slice(from, end));
  const lexed = lex(context.prefix + source.slice(from, end));
  if (context.starts) dropPlaceholders(lexed.tokens, context);
  return lexed;
}

/** Marks the elements down `chain` from the first (or last) element of `root` with `name`. */
function markChain(root, chain, name, edge) {
  let element = root[edge];
  const marked = [];
  for (const step of chain) {
    const optional = step.endsWith('?');
    const tag = optional ? step.slice(0, -1) : step;
    if (element?.localName !== tag) {
      if (optional) continue;
      break;
    }
    element.classList.add(name);
    marked.push(element);
    element = element[edge];
  }
  return marked;
}

function fixColumns(table, columns) {
  if (table.querySelector(':scope > colgroup')) return;
  table.classList.add('fixed-columns');
  const doc = table.ownerDocument;
  const group = doc.createElement('colgroup');
  for (const share of columns) {
    const col = doc.createElement('col');
    col.setAttribute('style', `width: ${(share * 100).toFixed(3)}%`);
    group.append(col);
  }
  table.prepend(group);
}

/**
 * Highlighted code as lines, each with the spans open at its start opened again and those open
 * at its end closed, so that any run of them is whole markup.
 */
export function highlightedLines(html) {
  const lines = [];
  const open = [];
  let line = '';
  const TAG = /<span[^>]*>|<\/span>|\n/g;
  let last = 0;
  for (let found = TAG.exec(html); found !== null; found = TAG.exec(html)) {
    line += html.slice(last, found.index);
    last = TAG.lastIndex;
    if (found[0] === '\n') {
      lines.push(line + '</span>'.repeat(open.length));
      line = open.join('');
    } else if (found[0] === '</span>') {
      open.pop();
      line += found[0];
    } else {
      open.push(found[0]);
      line += found[0];
    }
  }
  lines.push(line + html.slice(last) + '</span>'.repeat(open.length));
  return lines;
}

/**
 * An unlabelled code block cut into parts shows the lines of the whole code's automatic
 * detection (`highlighted`, its lines by highlightedLines), or plain ones until it is done.
 */
function showCodeLines(code, from, highlighted) {
  code.removeAttribute('class');
  if (!highlighted) return;
  const count = code.textContent.split('\n').length - 1;
  code.innerHTML = `${highlighted.slice(from, from + count).join('\n')}\n`;
}

export function decorate(root, { context, next, block }, highlighted = null) {
  const started = context?.chain ? markChain(root, context.chain, 'continued', 'firstElementChild') : [];
  const goesOn = next?.chain ? markChain(root, next.chain, 'continues', 'lastElementChild') : [];
  for (const element of [...started, ...goesOn]) {
    if (element.localName === 'table' && block?.columns) fixColumns(element, block.columns);
  }
  for (const element of started) {
    if (element.localName === 'table') element.querySelector(':scope > thead')?.remove();
    // One copy button, at the block's start, copies the whole code.
    if (element.localName === 'pre') element.querySelector(':scope > .copy-button')?.remove();
  }
  for (const element of goesOn) {
    if (element.localName === 'pre' && !started.includes(element)) {
      element.querySelector(':scope > .copy-button')?.setAttribute('data-code-start', String(block.start));
    }
  }
  if (block?.kind === 'code' && block.unlabelled) {
    const pres = new Set([...started, ...goesOn].filter((element) => element.localName === 'pre'));
    for (const pre of pres) {
      const code = pre.querySelector(':scope > code');
      if (code) showCodeLines(code, started.includes(pre) ? context.line : 0, highlighted);
    }
  }
}
