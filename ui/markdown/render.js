// Markdown rendering of note bodies and the relative age shown on note cards.
//
// Exports:
//   renderMarkdown(text)      sanitised HTML with highlighted code blocks and copy buttons ("" for empty)
//   addCopyButtons(html)      a copy button in every plain <pre> element
//   linkifyTags(html)         "#tag" runs in the text turned into <span class="tag-link" data-tag="#tag">
//   renderNoteBody(text)      linkifyTags(renderMarkdown(text)) in one pass and memoised: what a note
//                             card shows; cheaper than the two calls
//   renderNoteBodySoon(text)  the same HTML, except that code blocks still waiting for their
//                             language's grammar or for automatic language detection show as plain
//                             (escaped) code; an effect that called this function runs again once
//                             they are in, then getting the final HTML. Lets a card paint without
//                             the costliest step on the way.
//   formatRelativeTime(time)  "Just now", "5m ago", "3h ago", "2d ago", else the timestamp text
//
// The highlighter (highlighter.js) loads a language's grammar when a block first needs it and
// detects languages away from the page. renderMarkdown and renderNoteBody, which answer at once,
// show a block whose grammar or detection is not in yet plain, and keep nothing then.
//
// Rendering is deterministic, so results are memoised by their input in bounded maps: a long
// document re-renders its cards on every store change, and automatic language detection of
// unlabelled code blocks is by far the most expensive step.
//
// Copy buttons and tag links are added on the parsed HTML, never by rewriting the markup text,
// so nothing inside tags, attribute values or comments is touched; a character reference in the
// text never starts or joins a tag link and is written out as a reference again.

import { Marked, Lexer } from 'marked';
import { markedHighlight } from 'marked-highlight';
import DOMPurify from 'dompurify';
import { createSubscriber } from 'svelte/reactivity';
import { formatTimestamp, parseTimestamp } from '../stores/timestamps.js';
import {
  keepReferencesInMarkdownText,
  parseMarkingReferences,
  maskReferences,
  writeReferences,
} from './characterReferences.js';
import { limitNesting } from './nestingLimit.js';
import { installLexerRules } from './lexerRules.js';
import { highlightCode, isHighlightReady, askAgain, onHighlighted } from './highlighter.js';
import { BoundedCache } from './boundedCache.js';

const COPY_GLYPH = '\u29C9';
const TAG_RUN = /#[a-zA-Z0-9_/]+/g;
const SHOW_TEXT = 4; // NodeFilter.SHOW_TEXT
// Elements whose text is not markup-bearing content; a span inserted there would not survive.
const RAW_TEXT_ELEMENTS = new Set([
  'SCRIPT', 'STYLE', 'TEXTAREA', 'TITLE', 'XMP', 'IFRAME', 'NOEMBED', 'NOFRAMES', 'NOSCRIPT', 'PLAINTEXT',
]);
const XHTML = 'http://www.w3.org/1999/xhtml';
const SANITIZE_OPTIONS = { FORBID_TAGS: ['form', 'input', 'button', 'style'] };
const SANITIZE_TO_DOM = { ...SANITIZE_OPTIONS, RETURN_DOM: true };

const renderCache = new BoundedCache(2000);
const noteBodyCache = new BoundedCache(2000);

// Set while renderNoteBodySoon renders: what code blocks wait for (grammars, detections) is
// collected here instead of being done on the spot.
let deferredCodes = null;
// Set when a rendering that answers at once showed a block plain: its HTML is then not kept.
let showedPlain = false;

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#x27;' };

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

function highlight(code, lang) {
  const { html, waiting } = highlightCode(code, lang, deferredCodes !== null);
  if (waiting === undefined) return html;
  if (deferredCodes === null) showedPlain = true;
  else if (!deferredCodes.includes(waiting)) deferredCodes.push(waiting);
  return escapeHtml(code);
}

// Some of marked's rules take time quadratic in a block's length in this engine (lexerRules.js).
installLexerRules({ block: Lexer.rules.block.gfm, inline: Lexer.rules.inline.breaks });

const converter = new Marked(
  { gfm: true, breaks: true, pedantic: false, async: false },
  markedHighlight({ langPrefix: 'hljs language-', emptyLangClass: '', highlight }),
  keepReferencesInMarkdownText,
  limitNesting,
);

const purifier = DOMPurify(typeof window !== 'undefined' ? window : undefined);

/** Empty, or a value of another kind that a file may hold in place of a body: nothing to render. */
function isEmptyText(text) {
  return typeof text !== 'string' || text === '';
}

function parseFragment(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template;
}

function addCopyButtonsIn(root) {
  const doc = root.ownerDocument;
  for (const pre of root.querySelectorAll('pre')) {
    // A <pre> written with attributes in a note is not a rendered code block.
    if (pre.namespaceURI !== XHTML || pre.attributes.length > 0) continue;
    pre.setAttribute('class', 'code-block');
    const button = doc.createElement('button');
    button.setAttribute('class', 'copy-button');
    button.setAttribute('title', 'Copy code');
    button.textContent = COPY_GLYPH;
    pre.insertBefore(button, pre.firstChild);
  }
}

/**
 * Text in HTML content only. An HTML span put into SVG or MathML text would be parsed as the end
 * of that foreign content when the markup is read again, changing the structure that was sanitised.
 */
function isLinkableText(node) {
  const parent = node.parentNode;
  if (parent.nodeType !== 1) return true;
  return parent.namespaceURI === XHTML && !RAW_TEXT_ELEMENTS.has(parent.nodeName);
}

/** Tag links in the text under root; characters marked with `mark` came from references. */
function linkifyTagsIn(root, mark = null) {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, SHOW_TEXT);
  const candidates = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.data.includes('#') && isLinkableText(node)) candidates.push(node);
  }
  for (const node of candidates) {
    const text = node.data;
    const fragment = doc.createDocumentFragment();
    let last = 0;
    for (const match of maskReferences(text, mark).matchAll(TAG_RUN)) {
      if (match.index > last) fragment.append(text.slice(last, match.index));
      const span = doc.createElement('span');
      span.setAttribute('class', 'tag-link');
      span.setAttribute('data-tag', match[0]);
      span.textContent = match[0];
      fragment.append(span);
      last = match.index + match[0].length;
    }
    if (last === 0) continue;
    if (last < text.length) fragment.append(text.slice(last));
    node.parentNode.replaceChild(fragment, node);
  }
}

/** sanitizeToRoot of a note's Markdown. */
function renderToRoot(text) {
  return sanitizeToRoot(converter.parse(text));
}

/**
 * Sanitised DOM of the converter's HTML, with copy buttons, and the mark of its character
 * references (see characterReferences.js): { root, mark }; or { html } when it is plain text or
 * leaves the sanitiser no tree.
 */
function sanitizeToRoot(html) {
  // The sanitiser hands text without markup back unchanged; keep that path for identical output.
  if (!html.includes('<')) return { html: purifier.sanitize(html, SANITIZE_OPTIONS) };
  const { root, mark } = parseMarkingReferences(html, (marked) => purifier.sanitize(marked, SANITIZE_TO_DOM));
  // Markup that replaces the document's body with a frameset leaves the sanitiser no tree.
  if (!root) return { html: purifier.sanitize(html, SANITIZE_OPTIONS) };
  addCopyButtonsIn(root);
  return { root, mark };
}

export function renderMarkdown(text) {
  if (isEmptyText(text)) return '';
  const cached = renderCache.get(text);
  if (cached !== undefined) return cached;
  showedPlain = false;
  const { html, root, mark } = renderToRoot(text);
  const result = root ? writeReferences(root.innerHTML, mark) : html;
  return showedPlain ? result : renderCache.set(text, result);
}

export function addCopyButtons(html) {
  const template = parseFragment(html);
  addCopyButtonsIn(template.content);
  return template.innerHTML;
}

export function linkifyTags(html) {
  if (isEmptyText(html)) return '';
  if (!html.includes('#')) return html;
  const { root: template, mark } = parseMarkingReferences(html, parseFragment);
  linkifyTagsIn(template.content, mark);
  return writeReferences(template.innerHTML, mark);
}

/** The HTML a note card shows for a body: the same as linkifyTags(renderMarkdown(text)). */
export function renderNoteBody(text) {
  if (isEmptyText(text)) return '';
  const cached = noteBodyCache.get(text);
  if (cached !== undefined) return cached;
  showedPlain = false;
  const html = renderNoteBodyNow(text);
  return showedPlain ? html : noteBodyCache.set(text, html);
}

function renderNoteBodyNow(text) {
  return noteBodyOf(renderToRoot(text));
}

function noteBodyOf({ html, root, mark }) {
  if (!root) return linkifyTags(html);
  linkifyTagsIn(root, mark);
  return writeReferences(root.innerHTML, mark);
}

// ---------------------------------------------------------------------------------------------
// Code blocks shown plain until their grammars or detections are in, for note cards

// Bodies shown with plain code blocks, by text: their HTML and what their blocks wait for.
const provisionalBodies = new BoundedCache(2000);
let notifyDetected = () => {};
// Drawing that runs outside an effect (a long note drawn in parts) listens here.
const detectionListeners = new Set();
const subscribeToDetections = createSubscriber((update) => {
  notifyDetected = update;
  return () => {
    notifyDetected = () => {};
  };
});

onHighlighted(() => {
  notifyDetected();
  for (const listener of detectionListeners) listener();
});

/** Whether renderNoteBodySoon(text) would answer at once, from what it keeps. */
export function noteBodyReady(text) {
  return isEmptyText(text) || noteBodyCache.get(text) !== undefined || provisionalBodies.get(text) !== undefined;
}

export function renderNoteBodySoon(text) {
  if (isEmptyText(text)) return '';
  const cached = noteBodyCache.get(text);
  if (cached !== undefined) return cached;
  const provisional = provisionalBodies.get(text);
  if (provisional && !provisional.codes.every(isHighlightReady)) {
    askAgain(provisional.codes);
    subscribeToDetections();
    return provisional.html;
  }
  provisionalBodies.delete(text);
  deferredCodes = [];
  let html;
  let codes;
  try {
    html = renderNoteBodyNow(text);
  } finally {
    codes = deferredCodes;
    deferredCodes = null;
  }
  if (codes.length === 0) return noteBodyCache.set(text, html);
  provisionalBodies.set(text, { html, codes });
  subscribeToDetections();
  return html;
}

// ---------------------------------------------------------------------------------------------
// A long note converted in parts (bodyInParts.js): the same steps as renderNoteBodySoon, apart.

/** A lexer with the converter's settings. */
export function newNoteLexer() {
  return new converter.Lexer({ ...converter.defaults });
}

/**
 * The converter's HTML for lexed tokens (not sanitised yet), with code blocks shown plain until
 * their grammar or automatic detection is in, which is asked for: { html, codes } with what they
 * wait for.
 */
export function convertTokensSoon(tokens) {
  const options = { ...converter.defaults };
  deferredCodes = [];
  let html;
  let codes;
  try {
    if (options.walkTokens) converter.walkTokens(tokens, options.walkTokens);
    html = converter.parser(tokens, options);
  } finally {
    codes = deferredCodes;
    deferredCodes = null;
  }
  return { html, codes };
}

/**
 * What a card shows for the converter's HTML: sanitised, with copy buttons and tag links;
 * `mend(root)` may change the sanitised tree first.
 */
export function noteBodyOfHtml(html, mend = null) {
  const sanitised = sanitizeToRoot(html);
  if (mend !== null && sanitised.root) mend(sanitised.root);
  return noteBodyOf(sanitised);
}

/**
 * The markup automatic detection gives `code`, once it is done; until then undefined, and the
 * detection is asked for (a code block drawn in parts is highlighted as a whole).
 */
export function detectedCode(code) {
  return highlightCode(code, '', true).html;
}

/** Whether what these code blocks waited for is in. */
export function codesDetected(codes) {
  return codes.every(isHighlightReady);
}

/** Calls `listener` after each slice of automatic detection; returns a function that stops that. */
export function onDetections(listener) {
  detectionListeners.add(listener);
  return () => detectionListeners.delete(listener);
}

export function formatRelativeTime(time) {
  const date = time instanceof Date ? time : parseTimestamp(time);
  const then = date.getTime();
  // A timestamp that reads as no time at all is shown as it was stored.
  if (Number.isNaN(then)) return typeof time === 'string' ? time : time instanceof Date ? '' : String(time);
  const minutes = Math.floor((Date.now() - then) / 60000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return formatTimestamp(date);
}
