// A long note's body drawn in parts. The text is cut into windows (noteWindows.js) that are
// lexed, converted, sanitised and appended to the card one at a time, each step a few
// milliseconds, so that the page keeps answering (search keystrokes, scrolling) while a note of
// megabytes is drawn. What the card shows once done is what drawing the whole body at once
// shows (renderNoteBodySoon and innerHTML):
//   - windows lex as in the whole text (noteWindows.js); when the text may define links, every
//     window's blocks are lexed before any inline text, so that a link finds a definition
//     written after it;
//   - a part's HTML is sanitised on its own only where the HTML parser is back in its first
//     state after the part (no element, formatting or raw text left open), which raw HTML in a
//     note can prevent: then the part takes in the following windows until it is; nor is a part
//     started with raw HTML, which parsed first in a document would go to its head;
//   - unlabelled code blocks show plain until their automatic detection (render.js), then the
//     parts holding them are drawn again.
// The parts are kept in blocks of class "markdown-part" (plain blocks, so the layout is that of
// the whole body's: margins collapse through them; the stylesheet carries the body's first- and
// last-child rules over to them).
//
//   drawsInParts(text)                    whether a body is long enough to be drawn this way
//   drawBodyInParts(target, text, later, { windowSize })
//                                         empties `target` and draws `text` into it; `later(run)`
//                                         runs `run` after the page has had its turn and returns
//                                         a function that cancels it. Returns a function that
//                                         stops the drawing. Windows are sized by the time they
//                                         take, or all about `windowSize` characters.

import { normalizeNewlines, windowEnd, windowIsWhole, mayDefineLinks } from './noteWindows.js';
import {
  newNoteLexer, convertTokensSoon, noteBodyOfHtml, codesDetected, onDetections, rememberNoteBody, noteBodyKept,
} from './render.js';

// Bodies up to this length are drawn at once (a frame or two at most).
const PARTS_FROM = 24 * 1024;
// Work of one step, and the window sizes it is aimed with.
const STEP_MS = 6;
const FIRST_WINDOW = 2 * 1024;
const SMALLEST_WINDOW = 1024;
const GROUP_CHARS = 32 * 1024;
const LARGEST_WINDOW = 256 * 1024;
const XHTML = 'http://www.w3.org/1999/xhtml';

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

export function drawBodyInParts(target, text, later, { windowSize: fixedSize = null } = {}) {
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
  // Parts drawn: { from, end, before, nodes: [first, last] or null, codes, html }, html kept when
  // the whole body is (it is then kept once complete, for the card's next drawing).
  const keep = noteBodyKept(text);
  const drawn = [];
  let redrawWanted = false;
  let stopped = false;
  let cancelLater = null;
  // Milliseconds a character takes, measured; windows are sized by it.
  let msPerChar = null;
  let windowSize = fixedSize ?? FIRST_WINDOW;

  target.textContent = '';

  function measure(chars, ms) {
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

  // Parts go into blocks of their own, a new one every GROUP_CHARS of text: appending to an
  // element makes the engine lay out all its children again, which in the card body would
  // cost time growing with the note's length at every part.
  let group = null;
  let groupChars = 0;

  function groupFor(chars) {
    if (group === null || groupChars >= GROUP_CHARS) {
      group = target.ownerDocument.createElement('div');
      group.className = 'markdown-part';
      target.append(group);
      groupChars = 0;
    }
    groupChars += chars;
    return group;
  }

  /** Parses a part's HTML into `parent` before `before` (null: at the end); gives its nodes. */
  function insertPart(html, parent, before) {
    const mark = target.ownerDocument.createElement('span');
    parent.insertBefore(mark, before);
    const previous = mark.previousSibling;
    // Parsed in a div, as the whole body is.
    mark.insertAdjacentHTML('beforebegin', html);
    const first = previous ? previous.nextSibling : parent.firstChild;
    const last = mark.previousSibling;
    mark.remove();
    return first === mark ? null : [first, last];
  }

  function drawNextWindow() {
    const window = ahead;
    ahead = null;
    if (lexedTo < source.length) lexAhead();
    const rawHtml = hasRawHtml(window.tokens);
    const { html, codes } = convertTokensSoon(window.tokens);
    part ??= { from: window.from, end: window.end, before: window.before, html: '', codes: [], rawHtml: false, checkedAt: 0 };
    part.end = window.end;
    part.html += html;
    part.codes.push(...codes);
    part.rawHtml ||= rawHtml;
    if (partEnds()) {
      const done = part;
      part = null;
      const body = noteBodyOfHtml(done.html);
      const nodes = insertPart(body, groupFor(done.end - done.from), null);
      drawn.push({ from: done.from, end: done.end, before: done.before, codes: done.codes, nodes, html: keep ? body : null });
      // The layout of what was added counts in this step's time.
      void target.offsetHeight;
    }
    return window.end - window.from;
  }

  /** Draws again a part whose automatic detection is done; false when there is none. */
  function redrawDetected() {
    const shown = drawn.find((candidate) => candidate.codes.length > 0 && codesDetected(candidate.codes));
    if (shown === undefined) return false;
    const { tokens } = lexWithLinks(source.slice(shown.from, shown.end), links, shown.before);
    const { html, codes } = convertTokensSoon(tokens);
    shown.codes = codes;
    // A detection forgotten meanwhile (the cache is bounded) is queued again; wait for it.
    if (codes.length > 0 || shown.nodes === null) return true;
    const [first, last] = shown.nodes;
    const body = noteBodyOfHtml(html);
    if (keep) shown.html = body;
    shown.nodes = insertPart(body, first.parentNode, first);
    for (let node = first, stop = last.nextSibling; node !== stop;) {
      const next = node.nextSibling;
      node.remove();
      node = next;
    }
    return true;
  }

  function step() {
    const started = performance.now();
    let chars = 0;
    if (linksTo < source.length) {
      chars = gatherLinks();
    } else if (ahead === null && lexedTo < source.length) {
      lexAhead();
      chars = lexedTo - ahead.from;
    } else if (ahead !== null) {
      chars = drawNextWindow();
    } else if (redrawWanted && redrawDetected()) {
      return true;
    } else {
      redrawWanted = false;
      if (keep && drawn.every((shown) => shown.codes.length === 0)) {
        rememberNoteBody(text, drawn.map((shown) => shown.html).join(''));
      }
      return false;
    }
    measure(chars, performance.now() - started);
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
  return () => {
    stopped = true;
    stopListening();
    cancelLater?.();
  };
}
