// The saved text of the open document, kept between saves: every change saves the whole
// document and touches one section, so the text of each section is kept until one of its values
// changes, and the section texts are kept joined in chunks of about CHUNK_SECTIONS sections, so
// that a change joins one chunk again instead of the whole document (megabytes at 10,000 notes),
// and the program, which keeps the chunks of the last save, is sent that chunk only.
// The chunks concatenated are exactly JSON.stringify(document, null, 2).
//
// Exports:
//   documentChunks(doc)            the document text in chunks
//   sectionText(section)           a section's kept text (made now if missing)
//   chunkRanges(sections)          where the chunks of the sections begin and end
//   chunkOf(sections, start, end)  the chunk of sections [start, end), kept for the next time

import { isPlainObject } from './sectionValues.js';

// Values are compared by identity: operations assign new values and never change a list or
// object inside a section in place.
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

export function sectionText(section) {
  const entry = sectionTextCache.get(section);
  if (entry !== undefined && sameValues(entry, section)) return entry.text;
  const keys = Object.keys(section);
  // Strings in JSON text hold no line break, so every line break is layout.
  const text = JSON.stringify(section, null, 2).replaceAll('\n', SECTION_INDENT);
  sectionTextCache.set(section, { keys, values: keys.map((key) => section[key]), text });
  return text;
}

// Whether a chunk ends after a section is settled when the section is first written, so adding
// or deleting a section changes one chunk only.
const CHUNK_SECTIONS = 256;
const SECTION_SEPARATOR = ',' + SECTION_INDENT;
const endsChunk = new WeakMap();
let sectionsSeen = 0;
let chunkCache = new Map();

function isChunkEnd(section) {
  let ends = endsChunk.get(section);
  if (ends === undefined) {
    sectionsSeen += 1;
    ends = sectionsSeen % CHUNK_SECTIONS === 0;
    endsChunk.set(section, ends);
  }
  return ends;
}

/** Where the chunks of the sections begin and end: [start, end) pairs. */
export function chunkRanges(sections) {
  const ranges = [];
  let start = 0;
  for (let i = 0; i < sections.length; i += 1) {
    if (i !== sections.length - 1 && !isChunkEnd(sections[i])) continue;
    ranges.push([start, i + 1]);
    start = i + 1;
  }
  return ranges;
}

/** The chunk of sections [start, end), joined; kept for the next time. */
export function chunkOf(sections, start, end) {
  const texts = sections.slice(start, end).map(sectionText);
  // A chunk after the first starts with the separator that divides it from the one before.
  const leading = start > 0;
  const cached = chunkCache.get(sections[start]);
  if (cached !== undefined && cached.leading === leading && cached.texts.length === texts.length &&
      cached.texts.every((text, k) => text === texts[k])) {
    return cached;
  }
  const chunk = { leading, texts, joined: (leading ? SECTION_SEPARATOR : '') + texts.join(SECTION_SEPARATOR) };
  chunkCache.set(sections[start], chunk);
  return chunk;
}

/** The section texts joined, in chunks: their concatenation is the texts joined by the separator. */
function sectionChunks(sections) {
  const kept = new Map();
  const chunks = chunkRanges(sections).map(([start, end]) => {
    const chunk = chunkOf(sections, start, end);
    kept.set(sections[start], chunk);
    return chunk.joined;
  });
  chunkCache = kept;
  return chunks;
}

/** The document text in chunks whose concatenation is JSON.stringify(doc, null, 2). */
export function documentChunks(doc) {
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
  return [outline.slice(0, at) + '[' + SECTION_INDENT, ...sectionChunks(sections),
    '\n  ]' + outline.slice(at + quotedMarker.length)];
}
