// How the page reads the values of a loaded document, whatever their kind: a file may hold a
// number as a title or tags that are not a list, and such values count as absent.
//
// Exports:
//   isEmpty        the page's test for a missing value (absent, null, false, 0, "", NaN)
//   isPlainObject  an object that is not a list
//   tagTexts       the text tags of a section (non-text tags and non-list tags ignored)

/** A value that the page treats as missing: absent, null, false, 0, "" or NaN. */
export function isEmpty(value) {
  return value === undefined || value === null || value === false || value === 0 || value === '' ||
    (typeof value === 'number' && Number.isNaN(value));
}

/** An object that is not a list. */
export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The tags of a section that are texts; a tags value that is not a list gives none. */
export function tagTexts(section) {
  const tags = section.tags;
  if (!Array.isArray(tags)) return [];
  return tags.filter((tag) => typeof tag === 'string');
}
