// Fields of a section worked out from other values, needed both where a document is loaded
// (document.js) and where Markdown is imported into one (markdown/import.js).
//
// Exports:
//   freshId(taken)           a section id (nine characters of 0-9 and a-z, never empty) not in the Set `taken`
//   ensureUniqueIds(sections)  gives sections with a missing, non-text or repeated id a fresh one, in place
//   extractTags(text)        the "#tag/path" tags of a Markdown text, lower-cased, first occurrence kept

import { isEmpty } from './sectionValues.js';

const TAG_PATTERN = /#[a-zA-Z0-9_/]+/g;

function randomId() {
  return Math.random().toString(36).substring(2, 11);
}

/** The note list is keyed by id, so an empty or repeated id is never handed out. */
export function freshId(taken) {
  for (;;) {
    const id = randomId();
    if (id.length > 0 && !taken.has(id)) return id;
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
    const fresh = freshId(valid);
    valid.add(fresh);
    seen.add(fresh);
    section.id = fresh;
  }
}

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
