// Markdown rendering of note bodies and the relative age shown on note cards.
//
// Exports:
//   renderMarkdown(text)      sanitised HTML with highlighted code blocks and copy buttons ("" for empty)
//   addCopyButtons(html)      a copy button in every plain <pre> element
//   linkifyTags(html)         "#tag" runs in the text turned into <span class="tag-link" data-tag="#tag">
//   renderNoteBody(text)      linkifyTags(renderMarkdown(text)) in one pass and memoised: what a note
//                             card shows; cheaper than the two calls
//   renderNoteBodySoon(text)  the same HTML, except that code blocks still waiting for automatic
//                             language detection show as plain (escaped) code; the detection runs
//                             later in short idle slices, a few languages at a time, and an effect
//                             that called this function runs again once it is done, then getting
//                             the final HTML. Lets a card paint without the costliest step on the
//                             way.
//   formatRelativeTime(time)  "Just now", "5m ago", "3h ago", "2d ago", else the timestamp text
//   prepareHighlighter()      compiles the highlighter's grammars a few at a time while the page is
//                             idle; returns a function that stops it. Optional: without it the first
//                             automatic detection compiles all of them at once (over a second).
//   loadLanguages()           the highlighter's languages, a promise; they load by themselves after
//                             the first frame that shows a code block
//
// The highlighter's languages (some 190 grammars, close to a megabyte of script) are not part of
// the page's first load: they are asked for once a code block has been drawn, after that frame.
// Until they are in, renderNoteBodySoon shows every code block plain, as it does a block waiting
// for detection, and draws the final HTML once they are; renderMarkdown and renderNoteBody, which
// answer at once, answer with plain code blocks and keep nothing.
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
import hljs from 'highlight.js/lib/core';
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
import { Detection } from './languageDetection.js';
import { afterFrame } from './afterFrame.js';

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

// Very long texts are rendered each time rather than kept, so the caches stay small.
const LONGEST_CACHED_TEXT = 100000;

/** A Map that forgets its oldest entries beyond a limit. */
class BoundedCache {
  constructor(limit) {
    this.limit = limit;
    this.map = new Map();
  }

  get(key) {
    return this.map.get(key);
  }

  delete(key) {
    this.map.delete(key);
  }

  set(key, value) {
    if (key.length > LONGEST_CACHED_TEXT) return value;
    if (this.map.size >= this.limit) this.map.delete(this.map.keys().next().value);
    this.map.set(key, value);
    return value;
  }
}

// Large enough for every unlabelled block of a document of 10,000 notes seen in one session.
const autoHighlightCache = new BoundedCache(2000);
const renderCache = new BoundedCache(2000);
const noteBodyCache = new BoundedCache(2000);

// Detections of code too long for the cache: few, as each may hold megabytes.
const longDetections = new Map();
const LONG_DETECTIONS_KEPT = 2;

function detected(code) {
  return code.length > LONGEST_CACHED_TEXT ? longDetections.get(code) : autoHighlightCache.get(code);
}

function rememberDetection(code, value) {
  if (code.length <= LONGEST_CACHED_TEXT) return autoHighlightCache.set(code, value);
  if (longDetections.size >= LONG_DETECTIONS_KEPT) longDetections.delete(longDetections.keys().next().value);
  longDetections.set(code, value);
  return value;
}

function autoHighlight(code) {
  const cached = detected(code);
  if (cached !== undefined) return cached;
  return rememberDetection(code, hljs.highlightAuto(code).value);
}

// Set while renderNoteBodySoon renders: automatic detection is then not done on the spot;
// the codes that need it are collected here instead.
let deferredCodes = null;

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#x27;' };

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

// ---------------------------------------------------------------------------------------------
// The languages, loaded after the first frame that shows a code block

// Stands in a list of codes waiting for detection for the languages themselves.
const LANGUAGES = Symbol('languages');
let languagesLoading = null;
let languagesAsked = false;

function languagesLoaded() {
  return hljs.listLanguages().length > 0;
}

export function loadLanguages() {
  // The package's full build registers every language on the same core instance, in its order.
  languagesLoading ??= import('highlight.js').then(() => {
    scheduleDetection();
    announceDetections();
  });
  return languagesLoading;
}

/** Loads them once the frame being drawn (with the blocks that wait for them) is painted. */
function loadLanguagesAfterFrame() {
  if (languagesAsked) return;
  languagesAsked = true;
  afterFrame(loadLanguages);
}

/** Whether a code waited for (or the languages) is there now. */
function ready(code) {
  return code === LANGUAGES ? languagesLoaded() : detected(code) !== undefined;
}

function highlight(code, lang) {
  if (!languagesLoaded()) {
    loadLanguagesAfterFrame();
    if (deferredCodes !== null && !deferredCodes.includes(LANGUAGES)) deferredCodes.push(LANGUAGES);
    return escapeHtml(code);
  }
  if (lang && hljs.getLanguage(lang)) return hljs.highlight(code, { language: lang }).value;
  if (deferredCodes !== null) {
    const cached = detected(code);
    if (cached !== undefined) return cached;
    deferredCodes.push(code);
    return escapeHtml(code);
  }
  return autoHighlight(code);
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
  const { html, root, mark } = renderToRoot(text);
  const result = root ? writeReferences(root.innerHTML, mark) : html;
  return languagesLoaded() ? renderCache.set(text, result) : result;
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
  if (!languagesLoaded()) return renderNoteBodyNow(text);
  return noteBodyCache.set(text, renderNoteBodyNow(text));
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
// Deferred automatic detection for note cards

// Bodies shown with plain code blocks, by text: their HTML and the codes they wait for.
const provisionalBodies = new BoundedCache(2000);
// Codes waiting for detection, in the order in which cards asked for them (on-screen cards first).
const detectionQueue = [];
const queuedCodes = new Set();
let detectionScheduled = false;
let grammarsToCompile = null;
let notifyDetected = () => {};
// Drawing that runs outside an effect (a long note drawn in parts) listens here.
const detectionListeners = new Set();
const subscribeToDetections = createSubscriber((update) => {
  notifyDetected = update;
  return () => {
    notifyDetected = () => {};
  };
});

// Work of one slice stops after this long, so that a key press waits at most about this much
// (plus the highlighting of one code as one language, which cannot be split).
const SLICE_MS = 8;

function scheduleDetection() {
  if (detectionScheduled) return;
  detectionScheduled = true;
  scheduleIdle(runDetectionSlice);
}

/** Compiles grammars until the slice is used up; true once every grammar is compiled. */
function compileGrammars(until) {
  grammarsToCompile ??= hljs.listLanguages().filter((name) => !hljs.getLanguage(name)?.isCompiled);
  while (grammarsToCompile.length > 0) {
    hljs.highlight('', { language: grammarsToCompile.shift() });
    if (performance.now() > until) return grammarsToCompile.length === 0;
  }
  return true;
}

// The detection under way, a few languages a slice (languageDetection.js).
let detecting = null;

function runDetectionSlice() {
  detectionScheduled = false;
  if (!languagesLoaded()) return;  // scheduled again once they are in
  const until = performance.now() + SLICE_MS;
  // The first detection would compile every grammar at once (seconds); do it in slices first.
  let done = 0;
  if (compileGrammars(until)) {
    do {
      if (detecting === null) {
        const code = detectionQueue.shift();
        if (code === undefined) break;
        queuedCodes.delete(code);
        if (detected(code) !== undefined) {
          done += 1;
          continue;
        }
        detecting = new Detection(hljs, code);
      }
      if (detecting.run(until)) {
        rememberDetection(detecting.code, detecting.value);
        detecting = null;
        done += 1;
      }
    } while (performance.now() <= until);
  }
  if (detecting !== null || detectionQueue.length > 0) scheduleDetection();
  if (done > 0) announceDetections();
}

function announceDetections() {
  notifyDetected();
  for (const listener of detectionListeners) listener();
}

function queueDetection(codes) {
  for (const code of codes) {
    if (code === LANGUAGES) continue;  // asked for when the block was drawn
    if (queuedCodes.has(code)) continue;
    queuedCodes.add(code);
    detectionQueue.push(code);
  }
  scheduleDetection();
}

/** Whether renderNoteBodySoon(text) would answer at once, from what it keeps. */
export function noteBodyReady(text) {
  return isEmptyText(text) || noteBodyCache.get(text) !== undefined || provisionalBodies.get(text) !== undefined;
}

export function renderNoteBodySoon(text) {
  if (isEmptyText(text)) return '';
  const cached = noteBodyCache.get(text);
  if (cached !== undefined) return cached;
  const provisional = provisionalBodies.get(text);
  if (provisional && !provisional.codes.every(ready)) {
    queueDetection(provisional.codes);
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
  queueDetection(codes);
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
 * The converter's HTML for lexed tokens (not sanitised yet), with unlabelled code blocks shown
 * plain until their automatic detection, which is queued: { html, codes } with the codes
 * waited for.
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
  if (codes.length > 0) queueDetection(codes);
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
 * detection is queued (a code block drawn in parts is highlighted as a whole).
 */
export function detectedCode(code) {
  const value = detected(code);
  if (value === undefined) queueDetection([code]);
  return value;
}

/** Whether the automatic detection of every one of these codes is done. */
export function codesDetected(codes) {
  return codes.every(ready);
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

function scheduleIdle(step) {
  if (typeof requestIdleCallback === 'function') return requestIdleCallback(step, { timeout: 1000 });
  // Without idle callbacks (WebKit), one slice a frame (afterFrame.js).
  return afterFrame(step);
}

export function prepareHighlighter() {
  const pending = [];
  let stopped = false;
  const step = (deadline) => {
    if (stopped) return;
    // One grammar per slice at least; more while the idle period lasts.
    do {
      const name = pending.shift();
      if (name === undefined) return;
      hljs.highlight('', { language: name });
    } while (deadline && typeof deadline.timeRemaining === 'function' && deadline.timeRemaining() > 5);
    scheduleIdle(step);
  };
  const start = () => {
    pending.push(...hljs.listLanguages());
    scheduleIdle(step);
  };
  if (languagesLoaded()) start();
  else loadLanguages().then(start);
  return () => {
    stopped = true;
  };
}
