// The search over the open document's sections: each section's searched texts, lower-cased and
// joined, kept until one of them changes; and the results of the last searches, from which a
// longer query narrows.
//
// Exports:
//   matchesSearch(section, query)    whether a section matches a lower-cased search text
//   searchSections(sections, query)  the sections that match, in their order
//   searchText(section)              the section's kept search text (made now if missing)

import { tagTexts } from './sectionValues.js';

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

export function searchText(section) {
  const { title, content, timestamp, tags } = section;
  let entry = lowerTextCache.get(section);
  if (entry === undefined || entry.title !== title || entry.content !== content ||
      entry.timestamp !== timestamp || entry.tags !== tags || entry.tagCount !== tags?.length) {
    entry = { title, content, timestamp, tags, tagCount: tags?.length, joined: searchedTexts(section).join(FIELD_SEPARATOR) };
    lowerTextCache.set(section, entry);
  }
  return entry.joined;
}

/** Whether a section matches a lower-cased search text. */
export function matchesSearch(section, query) {
  if (query.includes(FIELD_SEPARATOR)) return searchedTexts(section).some((text) => text.includes(query));
  return searchText(section).includes(query);
}

// Results of the last searches over the same sections. A query containing an
// earlier one can only match among that one's results, so typing narrows the
// last result and erasing finds the earlier result kept.
const SEARCHES_KEPT = 64;
let searches = { sections: null, results: new Map() };

export function searchSections(sections, query) {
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
