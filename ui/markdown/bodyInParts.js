// A long note's body drawn in parts. The text is cut into windows (noteWindows.js) that are
// lexed a few at a time, each step a few milliseconds, so that the page keeps answering (search
// keystrokes, scrolling) while a note of megabytes is drawn; the windows are gathered into
// parts. A part's HTML (lexed again, converted, sanitised, with copy buttons and tag links) is
// made only when its block comes near the view, and the others later in idle turns, so that
// the start (or any place jumped to) shows after lexing alone. The parts' HTML is what drawing
// the whole body at once gives (renderNoteBodySoon and innerHTML), made in any order:
//   - windows lex as in the whole text (noteWindows.js); when the text may define links, every
//     window's blocks are lexed before any inline text, so that a link finds a definition
//     written after it;
//   - a part's HTML is sanitised on its own only where the HTML parser is back in its first
//     state after the part (no element, formatting or raw text left open), which raw HTML in a
//     note can prevent: then the part takes in the following windows until it is (only such a
//     part is converted while the text is cut); nor is a part started with raw HTML, which
//     parsed first in a document would go to its head;
//   - unlabelled code blocks show plain until their automatic detection (render.js), then the
//     parts holding them are drawn again;
//   - a long run of text without a cut, one large block (a table, a list, a quote, code, a
//     paragraph), is cut inside (blockCuts.js): each of its windows is lexed after the context
//     it needs, and its parts are mended to look like the whole block (one header, numbers and
//     depth going on, one copy button, an unlabelled code block highlighted as a whole). Without
//     raw HTML or link definitions in it, its windows are cut by their lines alone and lexed
//     only when their parts are made.
// Only the parts near the visible part of the list are in the page, in blocks of class
// "markdown-part"; gaps of their height stand in for the others (bodyWindow.js). The body is
// marked busy (aria-busy) until the whole text is lexed and cut into parts and the parts near
// the view are shown (then the performance mark "jottique-body-drawn"); the mark
// "jottique-body-made" follows once every part's HTML is made. A body made to its end with every
// language detected is kept, so that drawing its card again (scrolled back into the list, after
// a search) takes no conversion.
//
//   drawsInParts(text)                    whether a body is long enough to be drawn this way
//   drawBodyInParts(target, text, later, { windowSize, scroller, view, measure, idle })
//                                         empties `target` and draws `text` into it; `later(run)`
//                                         runs `run` after the page has had its turn and returns
//                                         a function that cancels it; `idle(run)` the same once
//                                         nothing else waits (default `later`): the parts far from
//                                         the view are made then. Windows are sized by the time
//                                         they take, or all about `windowSize` characters;
//                                         `scroller`, `view`, `measure`, `blockChars` as
//                                         BodyWindow's. Gives { stop(), html() }: stops the
//                                         drawing; the HTML of the parts cut so far, in order
//                                         (making every one of them).

import { normalizeNewlines, windowEnd, windowIsWhole, mayDefineLinks } from './noteWindows.js';
import { newNoteLexer, convertTokensSoon, noteBodyOfHtml, codesDetected, onDetections, detectedCode } from './render.js';
import { holdDetections, askAgain } from './highlighter.js';
import { BodyWindow } from './bodyWindow.js';
import { LARGE_REGION, findLargeBlock, lexInContext, decorate, codeTextAt, highlightedLines } from './blockCuts.js';

// Bodies up to this length are drawn at once (a frame or two at most).
const PARTS_FROM = 24 * 1024;
// Work of one step, and the window sizes it is aimed with.
const STEP_MS = 6;
const FIRST_WINDOW = 2 * 1024;
const SMALLEST_WINDOW = 1024;
// A part is drawn whole whenever it comes into view: keep it a few screens long at most.
const LARGEST_WINDOW = 8 * 1024;
// A window inside a large block, whose part (a table's rows, a list's items) costs more to make.
const BLOCK_WINDOW = 2 * 1024;
const XHTML = 'http://www.w3.org/1999/xhtml';
// Bodies drawn to their end, by text: their blocks, to be shown again without converting.
const finishedBodies = new Map();
const FINISHED_KEPT = 2;

function keepFinished(text, window) {
  finishedBodies.delete(text);
  if (finishedBodies.size >= FINISHED_KEPT) finishedBodies.delete(finishedBodies.keys().next().value);
  finishedBodies.set(text, window.saved());
}

// Raw HTML after which a part's parse could differ from the whole's, whatever the parser's
// state: a document type (only the first token of a document sets the mode), a frameset (taken
// only while nothing was drawn), a form (its pointer outlives the element), the end of the body.
const WHOLE_ONLY = /<!doctype|<frameset|<form|<\/body|<\/html/i;

function lexBlocks(slice) {
  return newNoteLexer().blockTokens(slice, []);
}

export function drawsInParts(text) {
  return typeof text === 'string' && text.length > PARTS_FROM && !WHOLE_ONLY.test(text);
}

/** Whether marked left raw HTML from the note in these tokens. */
function hasRawHtml(tokens) {
  for (const token of tokens) {
    if (token.type === 'html') return true;
    if (token.type === 'table') {
      for (const cell of token.header) if (hasRawHtml(cell.tokens)) return true;
      for (const row of token.rows) for (const cell of row) if (hasRawHtml(cell.tokens)) return true;
    } else if (token.type === 'list') {
      if (hasRawHtml(token.items)) return true;
    } else if (Array.isArray(token.tokens) && hasRawHtml(token.tokens)) {
      return true;
    }
  }
  return false;
}

const END_MARK = `jottique-end-${Math.random().toString(36).slice(2)}`;

/**
 * Whether the HTML parser, after this HTML, is in the state it starts a document's body in: an
 * element appended after it then lands directly in the body, not inside something left open,
 * not in raw text, a comment or a tag, and not wrapped in reopened formatting.
 */
function parseEndsClean(html) {
  const doc = new DOMParser().parseFromString(`${html}<${END_MARK}></${END_MARK}>`, 'text/html');
  const last = doc.body?.lastChild;
  return last?.nodeType === 1 && last.namespaceURI === XHTML && last.localName === END_MARK &&
    last.childNodes.length === 0 && last.attributes.length === 0;
}

/**
 * Lexes `source` (a window or several) knowing every link definition in `links`, from the
 * inline state the text before it left (`state`: an <a> of raw HTML left open stops automatic
 * links until it closes, over blocks); gives the tokens and that state after it.
 */
function lexWithLinks(source, links, state) {
  const lexer = newNoteLexer();
  lexer.tokens.links = links;
  Object.assign(lexer.state, state);
  const tokens = lexer.lex(source);
  return { tokens, state: { inLink: lexer.state.inLink, linkEmitted: lexer.state.linkEmitted } };
}

/**
 * Whether a part may start with this window: what it draws first is not raw HTML, which parsed
 * first in a document could go to its head (definitions and blank lines draw nothing).
 */
function mayStartPart(tokens) {
  const first = tokens.find((token) => token.type !== 'space' && token.type !== 'def');
  return first !== undefined && first.type !== 'html';
}

export function drawBodyInParts(target, text, later, { windowSize: fixedSize = null, scroller, view, measure, blockChars, idle = later } = {}) {
  const shown = new BodyWindow(target, { scroller, view, measure, blockChars });
  const finished = finishedBodies.get(text);
  if (finished !== undefined) {
    shown.restore(finished);
    shown.update();
    const source = normalizeNewlines(text);
    return { stop: () => shown.stop(), html: () => shown.html(), codeFrom: (start) => codeTextAt(source, start, lexBlocks) };
  }
  target.setAttribute('aria-busy', 'true');
  // Detection (a worker beside the page, on the same cores) waits until every part is made.
  const releaseDetections = holdDetections();
  const source = normalizeNewlines(text);
  // Link definitions, gathered from every window's blocks before any is lexed whole when the
  // text may hold one (a link may come before its definition).
  const links = Object.create(null);
  let linksTo = mayDefineLinks(source) ? 0 : source.length;
  let lexedTo = 0;
  let inlineState = {};
  // The part being gathered: { from, end, before, html, rawHtml, checkedAt, windows }, with the
  // converter's HTML of its windows only once one of them holds raw HTML.
  let part = null;
  // Parts cut: { from, end, before, codes, made, at } (at: where the window holds it).
  const parts = [];
  let unmade = 0;
  let redrawWanted = false;
  let stopped = false;
  let cancelLater = null;
  let cancelIdle = null;
  // Milliseconds a character takes, measured; windows are sized by it.
  let msPerChar = null;
  let windowSize = fixedSize ?? FIRST_WINDOW;
  // Where the time goes, for a profile (performance marks once the text is cut, and once every
  // part is made): lexing the text; converting (with lexing a part again), sanitising (with copy
  // buttons and tag links) and showing the parts made.
  const spent = { lex: 0, convert: 0, sanitise: 0, show: 0, steps: 0, parts: 0, made: 0 };
  const started = performance.now();

  shown.setRest(source.length);

  function sizeWindows(chars, ms) {
    if (chars <= 0 || fixedSize !== null) return;
    const rate = Math.max(ms, 0.05) / chars;
    msPerChar = msPerChar === null ? rate : (msPerChar + rate) / 2;
    windowSize = Math.round(Math.min(LARGEST_WINDOW, Math.max(SMALLEST_WINDOW, STEP_MS / msPerChar)));
  }

  /**
   * The next window from `from` and its tokens (`lex` gives them for a text), taking more text
   * while the cut is not a whole one. A long run of text without a cut is looked at for a large
   * block, which is then cut inside (blockCuts.js): `cutter` keeps the block being cut, one per
   * pass over the text. A window is { from, end, context, next, tokens, ... }: `context` how it
   * is read inside a block, `next` how the window after it is.
   */
  function nextWindow(cutter, from, lex) {
    if (cutter.block !== null) return nextWindowInBlock(cutter, from, lex);
    let size = windowSize;
    for (;;) {
      const end = windowEnd(source, from, size);
      if (end - from >= LARGE_REGION) {
        const found = findLargeBlock(source, from, end, lexBlocks);
        if (found !== null) {
          cutter.block = found.block;
          cutter.context = null;
          if (found.start === from) return nextWindowInBlock(cutter, from, lex);
          return { from, end: found.start, context: null, next: null, ...lex(source.slice(from, found.start)) };
        }
      }
      const lexed = lex(source.slice(from, end));
      if (windowIsWhole(source, from, end, lexed.tokens)) return { from, end, context: null, next: null, ...lexed };
      size = Math.max(size * 2, end - from + 1);
    }
  }

  function nextWindowInBlock(cutter, from, lex) {
    const { block, context } = cutter;
    let { end, next } = block.nextCut(from, fixedSize ?? BLOCK_WINDOW);
    block.lazy &&= !block.doubt;
    if (block.lazy) {
      // Lexed only when its part is made.
      cutter.context = next;
      if (next === null) cutter.block = null;
      return { from, end, context, next, block, tokens: null };
    }
    let lexed = lexInContext(lex, source, from, end, context);
    const blockEnd = block.endIn(from, end, context, lexed.tokens);
    if (blockEnd !== null && blockEnd < end) {
      next = null;
      end = blockEnd;
      if (end === from) {
        cutter.block = null;
        return nextWindow(cutter, from, lex);
      }
      lexed = lexInContext(lex, source, from, end, context);
    }
    cutter.context = next;
    if (next === null) cutter.block = null;
    return { from, end, context, next, block, ...lexed };
  }

  const linksCutter = { block: null, context: null };
  const lexCutter = { block: null, context: null };

  function gatherLinks() {
    const { end } = nextWindow(linksCutter, linksTo, (slice) => {
      const lexer = newNoteLexer();
      const tokens = lexer.blockTokens(slice, lexer.tokens);
      // The first definition of a label wins, as in the whole text.
      for (const label of Object.keys(lexer.tokens.links)) {
        if (!(label in links)) links[label] = lexer.tokens.links[label];
      }
      return { tokens };
    });
    const chars = end - linksTo;
    linksTo = end;
    return chars;
  }

  /**
   * The lines of a split unlabelled code block as the whole code's automatic detection
   * highlights them, or null while it is not done (it is then waited for in `codes`).
   */
  function wholeCodeLines(block, codes) {
    if (block.highlighted) return block.highlighted;
    block.code ??= codeTextAt(source, block.start, lexBlocks).slice(0, -1);
    const value = detectedCode(block.code);
    if (value === undefined) {
      codes.push(block.code);
      return null;
    }
    block.highlighted = highlightedLines(value);
    return block.highlighted;
  }

  /**
   * A part's converter HTML and the codes it waits for. The lines of a split unlabelled code
   * block are not detected part by part: they show plain until the whole code's detection.
   */
  function convertPart(made) {
    const { tokens } = lexPart(made);
    const wholeCode = made.block?.kind === 'code' && made.block.unlabelled;
    if (wholeCode) {
      const blocks = tokens.filter((token) => token.type !== 'space');
      if (made.context?.chain?.[0] === 'pre' && blocks[0]?.type === 'code') blocks[0].lang = 'plaintext';
      if (made.next?.chain?.[0] === 'pre' && blocks.at(-1)?.type === 'code') blocks.at(-1).lang = 'plaintext';
    }
    const { html, codes } = convertTokensSoon(tokens);
    const highlighted = wholeCode ? wholeCodeLines(made.block, codes) : null;
    return { html, codes, mend: (root) => decorate(root, made, highlighted) };
  }

  /** The HTML of a part cut: lexed again from where it starts, converted and sanitised. */
  function makePart(made) {
    let at = performance.now();
    const { html, codes, mend } = convertPart(made);
    let now = performance.now();
    spent.convert += now - at;
    at = now;
    const body = noteBodyOfHtml(html, mend);
    spent.sanitise += performance.now() - at;
    made.codes = codes;
    made.made = true;
    unmade -= 1;
    spent.made += 1;
    return body;
  }

  /** A part's (or a window's) tokens, lexed again as when it was cut. */
  function lexPart(made) {
    return lexInContext((slice) => lexWithLinks(slice, links, made.before), source, made.from, made.end, made.context);
  }

  /** Whether the part being gathered can end before this window. */
  function partEndsBefore(window) {
    if (window.tokens !== null && !mayStartPart(window.tokens)) return false;
    if (!part.rawHtml) return true;
    // A failed check is repeated once the part has doubled, so a long part costs little.
    if (part.html.length < 2 * part.checkedAt) return false;
    part.checkedAt = part.html.length;
    return parseEndsClean(part.html);
  }

  function addToPart(window) {
    part ??= {
      from: window.from, end: window.end, before: window.before, context: window.context, block: window.block,
      html: '', rawHtml: false, checkedAt: 0, windows: [],
    };
    part.end = window.end;
    part.next = window.next;
    part.block ??= window.block;
    part.windows.push(window);
    part.rawHtml ||= window.tokens !== null && hasRawHtml(window.tokens);
    if (!part.rawHtml) return;
    // Where the parser stands after the part is seen in its HTML.
    for (const seen of part.windows) part.html += convertTokensSoon(seen.tokens ?? lexPart(seen).tokens).html;
    part.windows = [];
  }

  function closePart() {
    const done = part;
    part = null;
    const cut = {
      from: done.from, end: done.end, before: done.before, context: done.context, next: done.next, block: done.block,
      codes: [], made: false, at: null,
    };
    unmade += 1;
    cut.at = shown.addPart(() => makePart(cut), done.end - done.from);
    parts.push(cut);
    shown.setRest(source.length - done.end);
    spent.parts += 1;
  }

  /** Lexes the next window and cuts the parts before it; gives its length. */
  function lexNextWindow() {
    const before = inlineState;
    const lex = (slice) => lexWithLinks(slice, links, before);
    const window = { ...nextWindow(lexCutter, lexedTo, lex), before };
    inlineState = window.state ?? before;
    lexedTo = window.end;
    if (part !== null && partEndsBefore(window)) closePart();
    addToPart(window);
    if (lexedTo >= source.length) closePart();
    return window.end - window.from;
  }

  /** Draws again a part whose automatic detection is done; false when there is none. */
  function redrawDetected() {
    const made = parts.find((candidate) => candidate.made && candidate.codes.length > 0 && codesDetected(candidate.codes));
    if (made === undefined) return false;
    const { html, codes, mend } = convertPart(made);
    made.codes = codes;
    // A detection forgotten meanwhile (the cache is bounded) is queued again; wait for it.
    if (codes.length > 0) return true;
    shown.replacePart(made.at, noteBodyOfHtml(html, mend));
    return true;
  }

  function mark(name) {
    const detail = { ...spent, chars: source.length, blocks: shown.blocks.length, wallMs: performance.now() - started };
    try {
      performance.mark(name, { detail });
    } catch {
      // A page without user timing marks draws all the same.
    }
  }

  function cut() {
    shown.finish();
    shown.update();
    target.removeAttribute('aria-busy');
    mark('jottique-body-drawn');
  }

  function keepIfDone() {
    if (unmade === 0 && parts.every((made) => made.codes.length === 0)) keepFinished(text, shown);
  }

  /** Lexing and cutting, then drawing again what detection changed; false when none is left. */
  function step() {
    const at = performance.now();
    let chars = 0;
    if (linksTo < source.length) {
      chars = gatherLinks();
      spent.lex += performance.now() - at;
    } else if (lexedTo < source.length) {
      // Windows as large as a part may be: as many as the step has time for.
      do chars += lexNextWindow();
      while (lexedTo < source.length && fixedSize === null && (windowSize >= LARGEST_WINDOW || lexCutter.block?.lazy) &&
        performance.now() - at < STEP_MS);
      const shownAt = performance.now();
      spent.lex += shownAt - at;
      // The parts cut, shown where they are near the view (made then).
      shown.update();
      if (lexedTo >= source.length) cut();
      spent.show += performance.now() - shownAt;
    } else if (redrawWanted && redrawDetected()) {
      return true;
    } else {
      // Detections dropped meanwhile (another document opened, this body still shown) are asked again.
      if (redrawWanted) for (const made of parts) if (made.codes.length > 0) askAgain(made.codes);
      redrawWanted = false;
      return false;
    }
    spent.steps += 1;
    sizeWindows(chars, performance.now() - at);
    return true;
  }

  /** Makes the parts of the blocks nearest the view, for a few milliseconds. */
  function makeSome() {
    const until = performance.now() + STEP_MS;
    do {
      const block = shown.nextToMake();
      if (block < 0) break;
      // A part at a time: a block's parts together may take longer than a frame.
      shown.makeOnePart(block);
    } while (performance.now() < until);
    if (unmade > 0) return true;
    allMade();
    return false;
  }

  let madeMarked = false;
  function allMade() {
    if (!madeMarked) mark('jottique-body-made');
    madeMarked = true;
    releaseDetections();
    keepIfDone();
  }

  function runIdle() {
    cancelIdle = null;
    if (!stopped && makeSome()) cancelIdle = idle(runIdle);
  }

  function run() {
    cancelLater = null;
    if (stopped) return;
    if (step()) cancelLater = later(run);
    else if (unmade === 0) allMade();
    else if (cancelIdle === null) cancelIdle = idle(runIdle);
  }

  const stopListening = onDetections(() => {
    if (stopped) return;
    redrawWanted = true;
    if (cancelLater === null) cancelLater = later(run);
  });

  cancelLater = later(run);
  return {
    codeFrom: (start) => codeTextAt(source, start, lexBlocks),
    stop() {
      stopped = true;
      releaseDetections();
      stopListening();
      cancelLater?.();
      cancelIdle?.();
      shown.stop();
    },
    html: () => shown.html(),
  };
}
