// Lists and block quotes nested deeper than any real note are not built as deeper elements: from
// DEEPEST_NESTING levels on, a list or quote marker is read as text.
//
// The converter lexes each nested list item again, over the rest of its text, and in this web
// engine the rule for thematic breaks takes milliseconds over a long run of "- " or "* "; a note
// of thousands of one-line levels ("- - - - … x") took minutes. So besides the limit on depth,
// a line that opens more list levels than the limit has its next marker escaped before lexing,
// which keeps the text every level looks at short.
//
// Exports:
//   DEEPEST_NESTING   how many lists and block quotes may be nested
//   limitNesting      marked extension that applies the limit

import { Tokenizer } from 'marked';

export const DEEPEST_NESTING = 100;

const MARKER = '(?:[-+*]|\\d{1,9}[.)])';
// A line starting with more list markers than the limit: the allowed run and the next marker.
const DEEP_MARKER_RUN = new RegExp(
  `^((?:[ \\t]*${MARKER}[ \\t]+){${DEEPEST_NESTING}})(?:(\\d{1,9})([.)])|([-+*]))(?=[ \\t]|$)`,
  'gm',
);

/** The text with the first list marker beyond the limit on any line escaped, so it reads as text. */
function escapeDeepMarkers(markdown) {
  if (typeof markdown !== 'string' || markdown.length < DEEPEST_NESTING * 2) return markdown;
  return markdown.replace(DEEP_MARKER_RUN, (line, run, digits, delimiter, bullet, at, text) => {
    if (isThematicBreak(text, at)) return line;
    // "-", "+" and "*" are escaped themselves; a number keeps its digits and escapes its "." or ")".
    return digits === undefined ? `${run}\\${bullet}` : `${run}${digits}\\${delimiter}`;
  });
}

/** Whether the line at `at` is a long thematic break ("- - - …"), which stays one. */
function isThematicBreak(text, at) {
  const end = text.indexOf('\n', at);
  const marks = text.slice(at, end < 0 ? text.length : end).replace(/[ \t]/g, '');
  return /^(?:-+|\*+|_+)$/.test(marks);
}

let depth = 0;

function nested(tokenize) {
  return function nestedBlock(src) {
    if (depth >= DEEPEST_NESTING) return undefined;
    depth += 1;
    try {
      return tokenize.call(this, src);
    } finally {
      depth -= 1;
    }
  };
}

export const limitNesting = {
  hooks: { preprocess: escapeDeepMarkers },
  tokenizer: {
    list: nested(Tokenizer.prototype.list),
    blockquote: nested(Tokenizer.prototype.blockquote),
  },
};
