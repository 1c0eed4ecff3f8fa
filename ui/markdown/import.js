// Markdown import: one note per level-2 heading.
//
// Exports:
//   convertMarkdown(text)  a new note document {version "1.0", sections} made from a Markdown text;
//                          never fails. Optional <!-- start-section-ID --> / <!-- end-section-ID -->
//                          comments give a section its id and delimit its body.

import { ensureUniqueIds, extractTags } from '../stores/sectionFields.js';
import { formatTimestamp } from '../stores/timestamps.js';

const HEADING_MARK = '## ';
const LINE_TERMINATORS = new Set(['\n', '\r', '\u2028', '\u2029']);
const START_MARKER = /<!--\s*start-section-([a-z0-9]+)\s*-->/;
const END_MARKER = /<!--\s*end-section-([a-z0-9]+)\s*-->/;

/** Offsets of every heading mark that stands at the start of a line. */
function headingOffsets(text) {
  const offsets = [];
  let from = 0;
  for (;;) {
    const at = text.indexOf(HEADING_MARK, from);
    if (at < 0) return offsets;
    if (at === 0 || LINE_TERMINATORS.has(text[at - 1])) offsets.push(at);
    from = at + 1;
  }
}

function titleOf(piece) {
  let end = HEADING_MARK.length;
  while (end < piece.length && !LINE_TERMINATORS.has(piece[end])) end += 1;
  return piece.slice(HEADING_MARK.length, end);
}

function bodyOf(piece) {
  const lineFeed = piece.indexOf('\n');
  return (lineFeed < 0 ? piece : piece.slice(lineFeed + 1)).trim();
}

/**
 * The id named by a start marker and the body it delimits. An end marker counts only after the
 * start marker: one that stands before it is ignored and the body is kept as it is.
 */
function applyMarkers(body) {
  const start = START_MARKER.exec(body);
  if (!start) return { id: null, body };
  const afterStart = start.index + start[0].length;
  const end = END_MARKER.exec(body.slice(afterStart));
  if (!end) return { id: start[1], body };
  return { id: start[1], body: body.slice(afterStart, afterStart + end.index).trim() };
}

export function convertMarkdown(text) {
  const source = typeof text === 'string' ? text : '';
  const offsets = headingOffsets(source);
  const sections = offsets.map((offset, i) => {
    const piece = source.slice(offset, i + 1 < offsets.length ? offsets[i + 1] : source.length);
    const { id, body } = applyMarkers(bodyOf(piece));
    return {
      id,
      title: titleOf(piece),
      content: body,
      tags: extractTags(body),
      timestamp: formatTimestamp(),
    };
  });
  // Sections without a marker, and repeats of a marker id, get fresh ids: the note list is keyed by id.
  ensureUniqueIds(sections);
  return { version: '1.0', sections };
}
