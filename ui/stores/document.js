// The open note document and everything derived from it.
//
// Exports:
//   documentStore  the open document; operations load, loadContent, reset, addSection, updateSection,
//                  deleteSection, undoDelete, toggleSort, toJSON, toJSONPieces (the same text in
//                  pieces), convertMarkdown; sub-stores filePath,
//                  undoStack, sortAscending, filterText, sorted, filtered.
//                  loadContent(text, path) is the whole "open a file's text" step: JSON documents load
//                  with their path, text that is not JSON is imported as Markdown and loaded untitled,
//                  JSON that is no note document and damaged JSON (DamagedDocumentError) throw and
//                  leave the open document as it was.
//   sorted         sections in display order (by timestamp, stable)
//   filtered       the sorted sections that match the search text
//   generateId     a fresh section id (nine characters of 0-9 and a-z, never empty, never one in use)
//   formatTimestamp, parseTimestamp   the "05.03.2026 - 14:07" timestamp text, local time
//   extractTags    the "#tag/path" tags of a Markdown text, lower-cased, first occurrence kept
//   sortKey        the time used to order a section (unreadable timestamps count as the epoch)
//   tagTexts       the text tags of a section (non-text tags and non-list tags ignored)
//   matchesSearch  whether a section matches a lower-cased search text
//   ensureUniqueIds   gives sections with a missing, non-text or repeated id a fresh one, in place
//   parseDocumentText JSON.parse of a document text, a leading byte-order mark dropped
//   isEmpty        the page's test for a missing value (absent, null, false, 0, "")
//
// Values of the wrong kind in a loaded file (a number as title, tags that are not a list, a
// timestamp that is not text) are kept as they are and treated as absent by the derived stores.
// The store's value is the document object itself: operations change it in place and set the
// same object again. svelte/store treats every object as changed, so subscribers are notified.

import { writable, derived, get } from 'svelte/store';
import { convertMarkdown } from '../markdown/import.js';
import { looksLikeJson, damagedDocumentError } from './damagedDocument.js';

const TAG_PATTERN = /#[a-zA-Z0-9_/]+/g;
const BYTE_ORDER_MARK = '\uFEFF';

/** A value that the page treats as missing: absent, null, false, 0 or "". */
export function isEmpty(value) {
  return value === undefined || value === null || value === false || value === 0 || value === '' ||
    (typeof value === 'number' && Number.isNaN(value));
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// ---------------------------------------------------------------------------------------------
// Ids

function randomId() {
  return Math.random().toString(36).substring(2, 11);
}

function idsOf(sections) {
  const ids = new Set();
  if (Array.isArray(sections)) {
    for (const section of sections) {
      if (isPlainObject(section) && typeof section.id === 'string') ids.add(section.id);
    }
  }
  return ids;
}

/**
 * A new section id. `taken` is a Set of ids that must not be returned; by default the ids of the
 * open document and of the deleted sections that undo can bring back. The note list is keyed by
 * id, so an empty or repeated id is never handed out.
 */
export function generateId(taken) {
  const inUse = taken instanceof Set ? taken : idsInUse();
  for (;;) {
    const id = randomId();
    if (id.length > 0 && !inUse.has(id)) return id;
  }
}

/**
 * Gives every section whose id is missing, not a text or a repeat of an earlier id a fresh id,
 * in place. Ids that are already unique texts are kept, so fresh ids never collide with them.
 */
export function ensureUniqueIds(sections) {
  const valid = new Set();
  for (const section of sections) {
    if (typeof section.id === 'string' && section.id !== '') valid.add(section.id);
  }
  const seen = new Set();
  for (const section of sections) {
    const id = section.id;
    if (typeof id === 'string' && id !== '' && !seen.has(id)) {
      seen.add(id);
      continue;
    }
    const fresh = generateId(valid);
    valid.add(fresh);
    seen.add(fresh);
    section.id = fresh;
  }
}

function idsInUse() {
  const ids = idsOf(currentDocument?.sections);
  for (const id of idsOf(currentUndoStack)) ids.add(id);
  return ids;
}

// ---------------------------------------------------------------------------------------------
// Timestamps

function pad2(n) {
  return String(n).padStart(2, '0');
}

/** The timestamp text ("05.03.2026 - 14:07", local time) of a time, or of now. */
export function formatTimestamp(time) {
  const date = time === undefined ? new Date() : time instanceof Date ? time : new Date(time);
  return `${pad2(date.getDate())}.${pad2(date.getMonth() + 1)}.${date.getFullYear()} - ` +
    `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

// The offset may be written +hh:mm, +hhmm or +hh; Date reads only the first form.
const ISO_DATE_TIME = /^([+-]?\d{4,6}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d{1,9})?)?)(?:Z|([+-]\d\d)(?::?(\d\d))?)?$/;
const DECIMAL = /^\d+$/;

function invalidDate() {
  return new Date(NaN);
}

/**
 * The time a timestamp text denotes: the epoch for an empty or shapeless text, an invalid Date for
 * a text whose pieces are unreadable. ISO 8601 texts (with a "T") are read as such.
 */
export function parseTimestamp(text) {
  if (isEmpty(text)) return new Date(0);
  if (typeof text !== 'string') return invalidDate();
  if (text.includes('T')) {
    const iso = ISO_DATE_TIME.exec(text);
    if (iso === null) return invalidDate();
    if (iso[2] === undefined) return new Date(text);
    return new Date(`${iso[1]}${iso[2]}:${iso[3] ?? '00'}`);
  }
  const parts = text.split(' - ');
  if (parts.length < 2 || parts[0] === '' || parts[1] === '') return new Date(0);
  const datePieces = parts[0].split('.');
  const timePieces = parts[1].split(':');
  if (datePieces.length < 3 || timePieces.length < 2) return invalidDate();
  const pieces = [datePieces[0], datePieces[1], datePieces[2], timePieces[0], timePieces[1]];
  if (!pieces.every((piece) => DECIMAL.test(piece))) return invalidDate();
  const [day, month, year, hour, minute] = pieces.map(Number);
  // setFullYear keeps years 0-99 as written; out-of-range values carry over like Date does.
  const date = new Date(1970, 0, 1, 0, 0, 0, 0);
  date.setFullYear(year, month - 1, day);
  date.setHours(hour, minute, 0, 0);
  return date;
}

/** Milliseconds used to order a section: unreadable or missing timestamps count as the epoch. */
export function sortKey(section) {
  const timestamp = section.timestamp;
  if (typeof timestamp !== 'string') return 0;
  const time = parseTimestamp(timestamp).getTime();
  return Number.isNaN(time) ? 0 : time;
}

// Every change of a large document sorts it again; a timestamp rarely changes, so its parsed
// time is kept per section until the text differs. Local time is read afresh for each text.
const sortKeyCache = new WeakMap();

function cachedSortKey(section) {
  const entry = sortKeyCache.get(section);
  if (entry !== undefined && entry.timestamp === section.timestamp) return entry.key;
  const key = sortKey(section);
  sortKeyCache.set(section, { timestamp: section.timestamp, key });
  return key;
}

// ---------------------------------------------------------------------------------------------
// Tags

/** The tags of a Markdown text: "#" and tag characters, lower-cased, each kept once, in order. */
export function extractTags(text) {
  // Every empty value counts, so a loaded section whose content is 0 or false gets no tags.
  if (isEmpty(text)) return [];
  if (typeof text !== 'string') throw new TypeError('Note content is not text');
  const found = [];
  const seen = new Set();
  for (const match of text.matchAll(TAG_PATTERN)) {
    const tag = match[0].toLowerCase();
    if (!seen.has(tag)) {
      seen.add(tag);
      found.push(tag);
    }
  }
  return found;
}

/** The tags of a section that are texts; a tags value that is not a list gives none. */
export function tagTexts(section) {
  const tags = section.tags;
  if (!Array.isArray(tags)) return [];
  return tags.filter((tag) => typeof tag === 'string');
}

function mergeTags(given, content) {
  const merged = [];
  const seen = new Set();
  const add = (tag) => {
    if (!seen.has(tag)) {
      seen.add(tag);
      merged.push(tag);
    }
  };
  if (Array.isArray(given)) given.forEach(add);
  extractTags(content).forEach(add);
  return merged;
}

// ---------------------------------------------------------------------------------------------
// Loading

function stripByteOrderMark(text) {
  return text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
}

/** Reads a document text as JSON; a leading byte-order mark is not part of the JSON. */
export function parseDocumentText(text) {
  return JSON.parse(stripByteOrderMark(text));
}

function describe(value) {
  if (value === null || typeof value === 'boolean') return String(value);
  if (value === undefined) return 'nothing';
  if (Array.isArray(value)) return 'a list';
  if (typeof value === 'string') return 'a text';
  return `a ${typeof value}`;
}

/** Throws unless the value can become the open document; changes nothing. */
function validateDocument(doc) {
  if (!isPlainObject(doc)) {
    throw new TypeError(`Not a note document: the file holds ${describe(doc)}, not an object`);
  }
  const sections = doc.sections;
  if (isEmpty(sections)) return;
  if (!Array.isArray(sections)) {
    throw new TypeError('Not a note document: "sections" is not a list');
  }
  sections.forEach((section, index) => {
    if (!isPlainObject(section)) {
      throw new TypeError(`Not a note document: section ${index + 1} is ${describe(section)}, not an object`);
    }
    if (isEmpty(section.tags) && !isEmpty(section.content) && typeof section.content !== 'string') {
      throw new TypeError(`Not a note document: the content of section ${index + 1} is not text`);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// The store

function newDocument() {
  return { version: '1.0', sections: [] };
}

let currentDocument = newDocument();
const documentWritable = writable(currentDocument);
documentWritable.subscribe((doc) => {
  currentDocument = doc;
});

const filePath = writable('');
const undoStack = writable([]);
let currentUndoStack = [];
undoStack.subscribe((stack) => {
  currentUndoStack = stack;
});
const sortAscending = writable(false);
const filterText = writable('');

function publish() {
  documentWritable.set(currentDocument);
}

function sectionsArray() {
  const sections = currentDocument.sections;
  return Array.isArray(sections) ? sections : [];
}

function indexOfId(id) {
  return sectionsArray().findIndex((section) => isPlainObject(section) && section.id === id);
}

export const sorted = derived([documentWritable, sortAscending], ([doc, ascending]) => {
  const sections = Array.isArray(doc?.sections) ? doc.sections.filter(isPlainObject) : [];
  const keyed = sections.map((section, index) => ({ section, index, key: cachedSortKey(section) }));
  keyed.sort((a, b) => (ascending ? a.key - b.key : b.key - a.key) || a.index - b.index);
  return keyed.map((entry) => entry.section);
});

// The search runs on every keystroke over every section; sections change far less often, so
// the lower-cased texts of a section are kept until one of them changes (checked by identity:
// edits always assign new values, never change a tags list in place).
const lowerTextCache = new WeakMap();

function lowerOrNull(value) {
  return typeof value === 'string' ? value.toLowerCase() : null;
}

function searchedTexts(section) {
  return [lowerOrNull(section.title), lowerOrNull(section.content), lowerOrNull(section.timestamp),
    ...tagTexts(section).map((tag) => tag.toLowerCase())].filter((text) => text !== null);
}

// The searched texts joined into one, so that a search looks through one text per section. The
// separator cannot be typed; a query holding it is looked for in each text on its own.
const FIELD_SEPARATOR = '\u0000';

function lowerTexts(section) {
  const { title, content, timestamp, tags } = section;
  let entry = lowerTextCache.get(section);
  if (entry === undefined || entry.title !== title || entry.content !== content ||
      entry.timestamp !== timestamp || entry.tags !== tags || entry.tagCount !== tags?.length) {
    entry = { title, content, timestamp, tags, tagCount: tags?.length, joined: searchedTexts(section).join(FIELD_SEPARATOR) };
    lowerTextCache.set(section, entry);
  }
  return entry.joined;
}

/**
 * Prepares the search texts and the saved texts of the open document's sections
 * a slice at a time while the page is idle, so that the first search and the
 * first save after opening a large document are as quick as the ones after.
 */
export function prepareDocumentSoon(sliceSize = 250) {
  const sections = sectionsArray();
  if (!sections.every(isPlainObject)) return;
  let next = 0;
  let ranges = null;
  const step = () => {
    if (sectionsArray() !== sections) return;
    if (next < sections.length) {
      const end = Math.min(sections.length, next + sliceSize);
      for (; next < end; next += 1) {
        lowerTexts(sections[next]);
        sectionText(sections[next]);
      }
    } else {
      // Then the runs of the saved text, one at a time.
      ranges ??= blockRanges(sections);
      const range = ranges.shift();
      if (range === undefined) return;
      blockOf(sections, range[0], range[1]);
    }
    whenIdle(step);
  };
  whenIdle(step);
}

// After the drawing of the moment, which runs in tasks of its own.
function whenIdle(step) {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(step, { timeout: 2000 });
  else setTimeout(step, 50);
}

/** Whether a section matches a lower-cased search text. */
export function matchesSearch(section, query) {
  if (query.includes(FIELD_SEPARATOR)) return searchedTexts(section).some((text) => text.includes(query));
  return lowerTexts(section).includes(query);
}

// Results of the last searches over the same sections. A query containing an
// earlier one can only match among that one's results, so typing narrows the
// last result and erasing finds the earlier result kept.
const SEARCHES_KEPT = 64;
let searches = { sections: null, results: new Map() };

function searchSections(sections, query) {
  if (searches.sections !== sections) searches = { sections, results: new Map() };
  const { results } = searches;
  const known = results.get(query);
  if (known !== undefined) return known;
  let pool = sections;
  let poolQuery = '';
  for (const [earlier, result] of results) {
    if (earlier.length > poolQuery.length && query.includes(earlier)) {
      pool = result;
      poolQuery = earlier;
    }
  }
  const result = pool.filter((section) => matchesSearch(section, query));
  if (results.size >= SEARCHES_KEPT) results.delete(results.keys().next().value);
  results.set(query, result);
  return result;
}

export const filtered = derived([sorted, filterText], ([sections, text]) => {
  if (isEmpty(text)) return sections;
  return searchSections(sections, String(text).toLowerCase());
});

function load(data, path) {
  loadValue(typeof data === 'string' ? parseDocumentText(data) : data, path);
}

/** Makes a value read from JSON the open document; a text value is refused, never read again. */
function loadValue(doc, path) {
  validateDocument(doc);
  if (isEmpty(doc.version)) doc.version = '1.0';
  if (isEmpty(doc.sections)) doc.sections = [];
  ensureUniqueIds(doc.sections);
  for (const section of doc.sections) {
    if (isEmpty(section.tags)) section.tags = extractTags(section.content);
  }
  documentWritable.set(doc);
  filePath.set(isEmpty(path) ? '' : path);
  undoStack.set([]);
}

/**
 * Opens the text of a file. Text that is not JSON at all is imported as Markdown and loaded
 * untitled, so the first save asks where to save instead of writing JSON over the Markdown file.
 * JSON that is not a note document, and text that starts like JSON but does not parse (a damaged
 * document), are refused with an error; the open document stays.
 */
function loadContent(text, path) {
  let value;
  try {
    value = parseDocumentText(text);
  } catch (error) {
    if (!(error instanceof SyntaxError)) throw error;
    const body = stripByteOrderMark(text);
    if (looksLikeJson(body)) throw damagedDocumentError(body, path, error);
    // A byte-order mark would keep a heading on the first line from starting its note.
    load(convertMarkdown(body), '');
    return;
  }
  loadValue(value, path);
}

function reset() {
  documentWritable.set(newDocument());
  filePath.set('');
  undoStack.set([]);
}

function addSection(title, content, tags = []) {
  const timestamp = formatTimestamp();
  const section = {
    id: generateId(),
    title: isEmpty(title) ? timestamp : title,
    content,
    tags: mergeTags(tags, content),
    timestamp,
  };
  if (!Array.isArray(currentDocument.sections)) currentDocument.sections = [];
  currentDocument.sections.push(section);
  publish();
  return section;
}

function updateSection(id, title, content, tags) {
  const index = indexOfId(id);
  if (index < 0) return;
  const section = sectionsArray()[index];
  section.title = title;
  section.content = content;
  section.tags = mergeTags(isEmpty(tags) ? [] : tags, content);
  publish();
}

function deleteSection(id) {
  const index = indexOfId(id);
  if (index < 0) return;
  const [section] = sectionsArray().splice(index, 1);
  undoStack.update((stack) => {
    stack.push(section);
    return stack;
  });
  publish();
}

function undoDelete() {
  const stack = get(undoStack);
  if (stack.length === 0) return;
  const section = stack.pop();
  if (!Array.isArray(currentDocument.sections)) currentDocument.sections = [];
  currentDocument.sections.push(section);
  undoStack.set(stack);
  publish();
}

function toggleSort() {
  sortAscending.update((ascending) => !ascending);
}

// Every change saves the whole document, and a change touches one section; the text of each
// section is kept until one of its values changes (compared by identity: operations assign new
// values and never change a list or object inside a section in place). The assembled text is
// exactly JSON.stringify(document, null, 2).
const sectionTextCache = new WeakMap();
const SECTION_INDENT = '\n    ';

function sameValues(entry, section) {
  const keys = Object.keys(section);
  if (keys.length !== entry.keys.length) return false;
  for (let i = 0; i < keys.length; i += 1) {
    if (keys[i] !== entry.keys[i] || section[keys[i]] !== entry.values[i]) return false;
  }
  return true;
}

function sectionText(section) {
  const entry = sectionTextCache.get(section);
  if (entry !== undefined && sameValues(entry, section)) return entry.text;
  const keys = Object.keys(section);
  // Strings in JSON text hold no line break, so every line break is layout.
  const text = JSON.stringify(section, null, 2).replaceAll('\n', SECTION_INDENT);
  sectionTextCache.set(section, { keys, values: keys.map((key) => section[key]), text });
  return text;
}

// The section texts are also kept joined in runs of about BLOCK_SECTIONS sections, so that a
// change joins one run again instead of the whole document (megabytes at 10,000 notes). Whether
// a run ends after a section is settled when the section is first written, so adding or
// deleting a section changes one run only.
const BLOCK_SECTIONS = 1024;
const SECTION_SEPARATOR = ',' + SECTION_INDENT;
const endsBlock = new WeakMap();
let sectionsSeen = 0;
let blockCache = new Map();

function isBlockEnd(section) {
  let ends = endsBlock.get(section);
  if (ends === undefined) {
    sectionsSeen += 1;
    ends = sectionsSeen % BLOCK_SECTIONS === 0;
    endsBlock.set(section, ends);
  }
  return ends;
}

/** Where the runs of the sections begin and end: [start, end) pairs. */
function blockRanges(sections) {
  const ranges = [];
  let start = 0;
  for (let i = 0; i < sections.length; i += 1) {
    if (i !== sections.length - 1 && !isBlockEnd(sections[i])) continue;
    ranges.push([start, i + 1]);
    start = i + 1;
  }
  return ranges;
}

/** The run of sections [start, end), joined; kept for the next time. */
function blockOf(sections, start, end) {
  const texts = sections.slice(start, end).map(sectionText);
  // A run after the first starts with the separator that divides it from the one before.
  const leading = start > 0;
  const cached = blockCache.get(sections[start]);
  if (cached !== undefined && cached.leading === leading && cached.texts.length === texts.length &&
      cached.texts.every((text, k) => text === texts[k])) {
    return cached;
  }
  const block = { leading, texts, joined: (leading ? SECTION_SEPARATOR : '') + texts.join(SECTION_SEPARATOR) };
  blockCache.set(sections[start], block);
  return block;
}

/** The section texts joined, in runs: their concatenation is the texts joined by the separator. */
function sectionBlocks(sections) {
  const kept = new Map();
  const blocks = blockRanges(sections).map(([start, end]) => {
    const block = blockOf(sections, start, end);
    kept.set(sections[start], block);
    return block.joined;
  });
  blockCache = kept;
  return blocks;
}

/** The document text in pieces whose concatenation is JSON.stringify(doc, null, 2). */
function documentPieces(doc) {
  const sections = doc.sections;
  if (!Array.isArray(sections) || sections.length === 0 || !sections.every(isPlainObject) ||
      Object.getPrototypeOf(doc) !== Object.prototype) {
    return [JSON.stringify(doc, null, 2)];
  }
  // The document with a marker in place of its sections keeps the order of its keys.
  const marker = `\u0000sections-${Math.random().toString(36).slice(2)}-${Date.now()}`;
  // Without a prototype, a "__proto__" key of the file is copied as a member like any other.
  const shell = Object.create(null);
  for (const key of Object.keys(doc)) shell[key] = key === 'sections' ? marker : doc[key];
  const outline = JSON.stringify(shell, null, 2);
  const quotedMarker = JSON.stringify(marker);
  const at = outline.indexOf(quotedMarker);
  if (at < 0 || outline.indexOf(quotedMarker, at + 1) >= 0) return [JSON.stringify(doc, null, 2)];
  return [outline.slice(0, at) + '[' + SECTION_INDENT, ...sectionBlocks(sections),
    '\n  ]' + outline.slice(at + quotedMarker.length)];
}

function toJSON() {
  return documentPieces(currentDocument).join('');
}

/** The text of toJSON() in pieces, for sending without first copying it into one string. */
function toJSONPieces() {
  return documentPieces(currentDocument);
}

export const documentStore = {
  subscribe: documentWritable.subscribe,
  load,
  loadContent,
  reset,
  addSection,
  updateSection,
  deleteSection,
  undoDelete,
  toggleSort,
  toJSON,
  toJSONPieces,
  convertMarkdown,
  filePath,
  undoStack,
  sortAscending,
  filterText,
  sorted,
  filtered,
};
