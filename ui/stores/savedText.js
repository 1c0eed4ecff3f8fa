// The saved text of the open document, in chunks whose texts are made only when needed. Every
// change saves the whole document and touches one section, so the sections go in chunks of about
// CHUNK_SECTIONS sections, and a chunk whose sections and values are those of the last save is
// the same object again: the transport then names the chunk the program kept from that save
// instead of making its text and sending it. No text is kept between saves (megabytes at 10,000
// notes): a chunk remembers what it was made from, not its text.
// A document too short to be sent in chunks is sent whole at every save: its chunks keep their
// texts, which are small, as making them all again would slow every save.
// The texts of the chunks concatenated are exactly JSON.stringify(document, null, 2).
//
// Exports:
//   documentChunks(doc)   the document text in chunks: texts, and SectionsChunk objects whose
//                         text() makes theirs
//   forgetChunks()        lets go of the chunks of the last call (another document is open)
//   expectTextLength(n)   the document just read has a text about n units long

import { isPlainObject } from './sectionValues.js';
import { SEND_IN_CHUNKS_FROM } from '../api/textChunks.js';

const SECTION_INDENT = '\n    ';
const SECTION_SEPARATOR = ',' + SECTION_INDENT;
// The sections as the members of a list inside a list: laid out as they are in the document.
const NESTED_START = '[\n  [' + SECTION_INDENT;
const NESTED_END = '\n  ]\n]';

function sameKeys(a, b) {
  return a.length === b.length && a.every((key, i) => key === b[i]);
}

/**
 * Sections [start, end) of the document as they were when the chunk was made: the section
 * objects and their values, compared by identity (operations assign new values and never change
 * a list or object inside a section in place). Its text is made from those values, so it always
 * stands for one text, whatever happens to the sections later.
 */
class SectionsChunk {
  constructor(sections, start, end, leading) {
    // A chunk after the first starts with the separator that divides it from the one before.
    this.leading = leading;
    this.textLength = undefined; // known once its text was made
    this.kept = undefined; // its text, in a short document
    this.sections = sections.slice(start, end);
    this.keys = [];
    this.values = [];
    let keys = [];
    for (const section of this.sections) {
      const own = Object.keys(section);
      // Sections mostly have the same keys in the same order: one list serves them all.
      if (!sameKeys(own, keys)) keys = own;
      this.keys.push(keys);
      for (const key of keys) this.values.push(section[key]);
    }
  }

  /** Whether sections [start, end) still are the ones it was made from, with the same values. */
  isOf(sections, start, end, leading) {
    return leading === this.leading && end - start === this.sections.length && this.holds(sections, start);
  }

  /** Whether the sections from `start` on are its sections, with the values it was made from. */
  holds(sections, start) {
    let value = 0;
    for (let k = 0; k < this.sections.length; k += 1) {
      const section = sections[start + k];
      if (section !== this.sections[k]) return false;
      const keys = Object.keys(section);
      if (!sameKeys(keys, this.keys[k])) return false;
      for (const key of keys) {
        if (section[key] !== this.values[value]) return false;
        value += 1;
      }
    }
    return true;
  }

  text() {
    if (this.kept !== undefined) return this.kept;
    // Its sections as they were: mostly they still are.
    const sections = this.holds(this.sections, 0) ? this.sections : this.madeFrom();
    const nested = JSON.stringify([sections], null, 2);
    const inner = nested.slice(NESTED_START.length, nested.length - NESTED_END.length);
    const text = this.leading ? SECTION_SEPARATOR + inner : inner;
    this.textLength = text.length;
    if (keepTexts) this.kept = text;
    return text;
  }

  /** Its sections with the values it was made from. */
  madeFrom() {
    const sections = [];
    let value = 0;
    for (const keys of this.keys) {
      // Without a prototype, a "__proto__" key is copied as a member like any other.
      const section = Object.create(null);
      for (const key of keys) {
        section[key] = this.values[value];
        value += 1;
      }
      sections.push(section);
    }
    return sections;
  }
}

// Whether a chunk ends after a section is settled when the section is first seen, so adding or
// deleting a section changes one chunk only.
const CHUNK_SECTIONS = 256;
const endsChunk = new WeakMap();
let sectionsSeen = 0;
// The chunks of the last call, by their first section.
let lastChunks = new Map();
// Whether chunks keep their texts: the document was short when last measured.
let keepTexts = false;

function isChunkEnd(section) {
  let ends = endsChunk.get(section);
  if (ends === undefined) {
    sectionsSeen += 1;
    ends = sectionsSeen % CHUNK_SECTIONS === 0;
    endsChunk.set(section, ends);
  }
  return ends;
}

export function forgetChunks() {
  lastChunks = new Map();
  keepTexts = false;
}

/**
 * The document's text is about `length` units long (the text it was read from): whether chunks
 * keep their texts is settled by that until their own lengths are known.
 */
export function expectTextLength(length) {
  keepTexts = length < SEND_IN_CHUNKS_FROM;
}

/**
 * Settles whether the chunks keep their texts, from the document's length where it is known: a
 * chunk just made (one per change) is left out of it.
 */
function settleKeptTexts(chunks) {
  let length = 0;
  let known = 0;
  for (const chunk of chunks) {
    if (typeof chunk === 'string') {
      length += chunk.length;
    } else if (chunk.textLength !== undefined) {
      length += chunk.textLength;
      known += 1;
    }
  }
  if (known === 0) return;
  keepTexts = length < SEND_IN_CHUNKS_FROM;
  if (keepTexts) return;
  for (const chunk of chunks) {
    if (typeof chunk !== 'string') chunk.kept = undefined;
  }
}

/** The chunks of the sections, the same objects as last time where nothing in them changed. */
function sectionChunks(sections) {
  const chunks = [];
  const made = new Map();
  let start = 0;
  for (let i = 0; i < sections.length; i += 1) {
    if (i !== sections.length - 1 && !isChunkEnd(sections[i])) continue;
    const leading = start > 0;
    let chunk = lastChunks.get(sections[start]);
    if (chunk === undefined || !chunk.isOf(sections, start, i + 1, leading)) {
      chunk = new SectionsChunk(sections, start, i + 1, leading);
    }
    made.set(sections[start], chunk);
    chunks.push(chunk);
    start = i + 1;
  }
  lastChunks = made;
  return chunks;
}

/** The document text in chunks whose texts concatenated are JSON.stringify(doc, null, 2). */
export function documentChunks(doc) {
  const sections = doc.sections;
  if (!Array.isArray(sections) || sections.length === 0 || !sections.every(isPlainObject) ||
      Object.getPrototypeOf(doc) !== Object.prototype) {
    forgetChunks();
    return [JSON.stringify(doc, null, 2)];
  }
  // The document with a marker in place of its sections keeps the order of its keys.
  const marker = `\u0000sections-${Math.random().toString(36).slice(2)}-${Date.now()}`;
  const shell = Object.create(null);
  for (const key of Object.keys(doc)) shell[key] = key === 'sections' ? marker : doc[key];
  const outline = JSON.stringify(shell, null, 2);
  const quotedMarker = JSON.stringify(marker);
  const at = outline.indexOf(quotedMarker);
  if (at < 0 || outline.indexOf(quotedMarker, at + 1) >= 0) {
    forgetChunks();
    return [JSON.stringify(doc, null, 2)];
  }
  const chunks = [outline.slice(0, at) + '[' + SECTION_INDENT, ...sectionChunks(sections),
    '\n  ]' + outline.slice(at + quotedMarker.length)];
  settleKeptTexts(chunks);
  return chunks;
}
