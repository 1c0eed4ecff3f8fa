// A long note's body drawn in parts. The text is cut into windows (noteWindows.js) that are
// lexed, converted and sanitised one at a time, each step a few milliseconds, so that the page
// keeps answering (search keystrokes, scrolling) while a note of megabytes is drawn. The parts'
// HTML is what drawing the whole body at once gives (renderNoteBodySoon and innerHTML):
//   - windows lex as in the whole text (noteWindows.js); when the text may define links, every
//     window's blocks are lexed before any inline text, so that a link finds a definition
//     written after it;
//   - a part's HTML is sanitised on its own only where the HTML parser is back in its first
//     state after the part (no element, formatting or raw text left open), which raw HTML in a
//     note can prevent: then the part takes in the following windows until it is; nor is a part
//     started with raw HTML, which parsed first in a document would go to its head;
//   - unlabelled code blocks show plain until their automatic detection (render.js), then the
//     parts holding them are drawn again.
// Only the parts near the visible part of the list are in the page, in blocks of class
// "markdown-part"; gaps of their height stand in for the others (bodyWindow.js). The body is
// marked busy (aria-busy) until every part's HTML is made. A body drawn to its end with every
// language detected is kept, so that drawing its card again (scrolled back into the list, after
// a search) takes no conversion.
//
//   drawsInParts(text)                    whether a body is long enough to be drawn this way
//   drawBodyInParts(target, text, later, { windowSize, scroller, view, measure })
//                                         empties `target` and draws `text` into it; `later(run)`
//                                         runs `run` after the page has had its turn and returns
//                                         a function that cancels it. Windows are sized by the
//                                         time they take, or all about `windowSize` characters;
//                                         `scroller`, `view` and `measure` as BodyWindow's. Gives
//                                         { stop(), html() }: stops the drawing; the HTML of the
//                                         parts made so far, in order.

import { normalizeNewlines, windowEnd, windowIsWhole, mayDefineLinks } from './noteWindows.js';
import { newNoteLexer, convertTokensSoon, noteBodyOfHtml, codesDetected, onDetections } from './render.js';
import { BodyWindow } from './bodyWindow.js';

// Bodies up to this length are drawn at once (a frame or two at most).
const PARTS_FROM = 24 * 1024;
// Work of one step, and the window sizes it is aimed with.
const STEP_MS = 6;
const FIRST_WINDOW = 2 * 1024;
const SMALLEST_WINDOW = 1024;
// A part is drawn whole whenever it comes into view: keep it a few screens long at most.
const LARGEST_WINDOW = 8 * 1024;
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

export function drawBodyInParts(target, text, later, { windowSize: fixedSize = null, scroller, view, measure } = {}) {
  const shown = new BodyWindow(target, { scroller, view, measure });
  const finished = finishedBodies.get(text);
  if (finished !== undefined) {
    shown.restore(finished);
    shown.update();
    return { stop: () => shown.stop(), html: () => shown.html() };
  }
  target.setAttribute('aria-busy', 'true');
  const source = normalizeNewlines(text);
  // Link definitions, gathered from every window's blocks before any is drawn when the text
  // may hold one (a link may come before its definition).
  const links = Object.create(null);
  let linksTo = mayDefineLinks(source) ? 0 : source.length;
  // The window lexed ahead of the part being drawn: { from, end, tokens, before, state } with
  // the inline state before and after it.
  let ahead = null;
  let lexedTo = 0;
  let inlineState = {};
  // The part being gathered: { from, end, before, html, codes, rawHtml, checkedAt }
  let part = null;
  // Parts made: { from, end, before, codes, at } (at: where the window holds it).
  const drawn = [];
  let redrawWanted = false;
  let stopped = false;
  let cancelLater = null;
  // Milliseconds a character takes, measured; windows are sized by it.
  let msPerChar = null;
  let windowSize = fixedSize ?? FIRST_WINDOW;
  // Where the time goes, for a profile (a performance mark once every part is made).
  const spent = { lex: 0, convert: 0, sanitise: 0, show: 0, steps: 0, parts: 0 };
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
   * while the cut is not a whole one.
   */
  function nextWindow(from, lex) {
    let size = windowSize;
    for (;;) {
      const end = windowEnd(source, from, size);
      const lexed = lex(source.slice(from, end));
      if (windowIsWhole(source, from, end, lexed.tokens)) return { from, end, ...lexed };
      size = Math.max(size * 2, end - from + 1);
    }
  }

  function gatherLinks() {
    const { end } = nextWindow(linksTo, (slice) => {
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

  function lexAhead() {
    const before = inlineState;
    ahead = { ...nextWindow(lexedTo, (slice) => lexWithLinks(slice, links, before)), before };
    inlineState = ahead.state;
    lexedTo = ahead.end;
  }

  /** Whether the part can end before the window lexed ahead. */
  function partEnds() {
    if (ahead === null) return lexedTo >= source.length;
    if (!mayStartPart(ahead.tokens)) return false;
    if (!part.rawHtml) return true;
    // A failed check is repeated once the part has doubled, so a long part costs little.
    if (part.html.length < 2 * part.checkedAt) return false;
    part.checkedAt = part.html.length;
    return parseEndsClean(part.html);
  }

  function drawNextWindow() {
    const window = ahead;
    ahead = null;
    let at = performance.now();
    if (lexedTo < source.length) lexAhead();
    const rawHtml = hasRawHtml(window.tokens);
    let now = performance.now();
    spent.lex += now - at;
    at = now;
    const { html, codes } = convertTokensSoon(window.tokens);
    now = performance.now();
    spent.convert += now - at;
    at = now;
    part ??= { from: window.from, end: window.end, before: window.before, html: '', codes: [], rawHtml: false, checkedAt: 0 };
    part.end = window.end;
    part.html += html;
    part.codes.push(...codes);
    part.rawHtml ||= rawHtml;
    if (partEnds()) {
      const done = part;
      part = null;
      const body = noteBodyOfHtml(done.html);
      now = performance.now();
      spent.sanitise += now - at;
      at = now;
      const where = shown.addPart(body, done.end - done.from);
      shown.setRest(source.length - done.end);
      shown.update();
      drawn.push({ from: done.from, end: done.end, before: done.before, codes: done.codes, at: where });
      spent.show += performance.now() - at;
      spent.parts += 1;
    } else {
      spent.sanitise += performance.now() - at;
    }
    return window.end - window.from;
  }

  /** Draws again a part whose automatic detection is done; false when there is none. */
  function redrawDetected() {
    const made = drawn.find((candidate) => candidate.codes.length > 0 && codesDetected(candidate.codes));
    if (made === undefined) return false;
    const { tokens } = lexWithLinks(source.slice(made.from, made.end), links, made.before);
    const { html, codes } = convertTokensSoon(tokens);
    made.codes = codes;
    // A detection forgotten meanwhile (the cache is bounded) is queued again; wait for it.
    if (codes.length > 0) return true;
    shown.replacePart(made.at, noteBodyOfHtml(html));
    return true;
  }

  function finish() {
    shown.finish();
    shown.update();
    target.removeAttribute('aria-busy');
    const detail = { ...spent, chars: source.length, blocks: shown.blocks.length, wallMs: performance.now() - started };
    try {
      performance.mark('jottique-body-drawn', { detail });
    } catch {
      // A page without user timing marks draws all the same.
    }
  }

  function step() {
    const at = performance.now();
    let chars = 0;
    if (linksTo < source.length) {
      chars = gatherLinks();
      spent.lex += performance.now() - at;
    } else if (ahead === null && lexedTo < source.length) {
      lexAhead();
      chars = lexedTo - ahead.from;
      spent.lex += performance.now() - at;
    } else if (ahead !== null) {
      chars = drawNextWindow();
    } else if (redrawWanted && redrawDetected()) {
      return true;
    } else {
      redrawWanted = false;
      if (!shown.finished) finish();
      if (drawn.every((made) => made.codes.length === 0)) keepFinished(text, shown);
      return false;
    }
    spent.steps += 1;
    sizeWindows(chars, performance.now() - at);
    return true;
  }

  function run() {
    cancelLater = null;
    if (!stopped && step()) cancelLater = later(run);
  }

  const stopListening = onDetections(() => {
    if (stopped) return;
    redrawWanted = true;
    if (cancelLater === null) cancelLater = later(run);
  });

  cancelLater = later(run);
  return {
    stop() {
      stopped = true;
      stopListening();
      cancelLater?.();
      shown.stop();
    },
    html: () => shown.html(),
  };
}
