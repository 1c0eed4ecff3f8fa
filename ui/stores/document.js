// The open note document: the model and its operations. Its caches live beside it: the search
// index (searchIndex.js), the saved text (savedText.js) and the sort keys (timestamps.js).
//
// Exports:
//   documentStore  the open document; operations load, loadContent, reset, addSection, updateSection,
//                  deleteSection, undoDelete, toggleSort, toJSON, toJSONChunks (the same text in
//                  chunks), convertMarkdown; sub-stores filePath,
//                  undoStack, sortAscending, filterText, sorted, filtered.
//                  loadContent(text, path) is the whole "open a file's text" step: JSON documents load
//                  with their path, text that is not JSON is imported as Markdown and loaded untitled,
//                  JSON that is no note document and damaged JSON (DamagedDocumentError) throw and
//                  leave the open document as it was.
//   sorted         sections in display order (by timestamp, stable)
//   filtered       the sorted sections that match the search text
//   prepareDocumentSoon   fills the search cache of a document just opened, when idle, then finds
//                         which chunks of its saved text are the text it was opened from and hands
//                         them to `whenPrepared`
//   generateId     a fresh section id (nine characters of 0-9 and a-z, never empty, never one in use)
//   parseDocumentText JSON.parse of a document text, a leading byte-order mark dropped
//
// Values of the wrong kind in a loaded file (a number as title, tags that are not a list, a
// timestamp that is not text) are kept as they are and treated as absent by the derived stores.
// The store's value is the document object itself: operations change it in place and set the
// same object again. svelte/store treats every object as changed, so subscribers are notified.

import { writable, derived, get } from 'svelte/store';
import { convertMarkdown } from '../markdown/import.js';
import { freshId, ensureUniqueIds, extractTags } from './sectionFields.js';
import { looksLikeJson, damagedDocumentError } from './damagedDocument.js';
import { isEmpty, isPlainObject } from './sectionValues.js';
import { formatTimestamp, cachedSortKey } from './timestamps.js';
import { searchSections, searchText } from './searchIndex.js';
import { documentChunks, forgetChunks, expectTextLength } from './savedText.js';
import { chunkText } from '../api/textChunks.js';

const BYTE_ORDER_MARK = '\uFEFF';

// ---------------------------------------------------------------------------------------------
// Ids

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
 * open document and of the deleted sections that undo can bring back.
 */
export function generateId(taken) {
  return freshId(taken instanceof Set ? taken : idsInUse());
}

function idsInUse() {
  const ids = idsOf(currentDocument?.sections);
  for (const id of idsOf(currentUndoStack)) ids.add(id);
  return ids;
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

/**
 * Prepares the search texts of the open document's sections a slice at a time while the page is
 * idle, so that the first search after opening a large document is as quick as the ones after.
 * Then finds, a chunk at a time, which chunks of the saved text are, in order from its start,
 * the text `openedText` the document was opened from, each chunk's text made to compare and let
 * go, so that the first save can send only the chunks that changed. `whenPrepared` gets them
 * as [{chunk, start, end}] (where in `openedText` each is), unless the document was replaced
 * meanwhile.
 */
export function prepareDocumentSoon(openedText = null, whenPrepared = null, sliceSize = 250) {
  const sections = sectionsArray();
  if (!sections.every(isPlainObject)) return;
  let next = 0;
  let chunks = null;
  const opened = [];
  let at = 0;
  const step = () => {
    if (sectionsArray() !== sections) return;
    if (next < sections.length) {
      const end = Math.min(sections.length, next + sliceSize);
      for (; next < end; next += 1) searchText(sections[next]);
    } else {
      chunks ??= typeof openedText === 'string' ? documentChunks(currentDocument) : [];
      const chunk = chunks[opened.length];
      const text = chunk === undefined ? null : chunkText(chunk);
      if (text === null || !openedText.startsWith(text, at)) {
        whenPrepared?.(opened);
        return;
      }
      opened.push({ chunk, start: at, end: at + text.length });
      at += text.length;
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
  forgetChunks();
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
  expectTextLength(text.length);
}

function reset() {
  forgetChunks();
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

function toJSON() {
  return documentChunks(currentDocument).map(chunkText).join('');
}

/**
 * The text of toJSON() in chunks (see savedText.js), for sending without first making it one
 * string, and the unchanged chunks not at all.
 */
function toJSONChunks() {
  return documentChunks(currentDocument);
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
  toJSONChunks,
  convertMarkdown,
  filePath,
  undoStack,
  sortAscending,
  filterText,
  sorted,
  filtered,
};
