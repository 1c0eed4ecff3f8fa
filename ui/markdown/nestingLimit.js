// Lists and block quotes nested deeper than any real note are not built as deeper elements: from
// DEEPEST_NESTING levels on, a list or quote marker is read as text.
//
// The converter lexes each nested list item again, over the rest of its text, and in this web
// engine its rule for thematic breaks takes milliseconds over a long run of "- " or "* "; a note
// of thousands of one-line levels ("- - - - … x") took minutes. So when a list starts with a line
// that opens more levels than are left, the first marker beyond them is escaped in the text the
// list is lexed from, and every level looks at a short run.
//
// Exports:
//   DEEPEST_NESTING   how many lists and block quotes may be nested
//   limitNesting      marked extension that applies the limit

import { Tokenizer } from 'marked';

export const DEEPEST_NESTING = 100;

const MARKER = '(?:[-+*]|\\d{1,9}[.)])';
// Lists and quotes being lexed around the current one.
let depth = 0;

// By how many markers may open the line: a run of that many and the marker after it.
const deepRuns = new Map();

function deepRun(allowed) {
  let run = deepRuns.get(allowed);
  if (!run) {
    run = new RegExp(`((?:[ \\t]*${MARKER}[ \\t]+){${allowed}})(?:(\\d{1,9})([.)])|([-+*]))(?=[ \\t\\n]|$)`, 'y');
    deepRuns.set(allowed, run);
  }
  return run;
}

/** The list's text with the first marker beyond `allowed` on its first line escaped, or null. */
function escapeDeepMarker(src, allowed) {
  const run = deepRun(allowed);
  run.lastIndex = 0;
  const found = run.exec(src);
  if (!found) return null;
  const [whole, markers, digits, delimiter, bullet] = found;
  // "-", "+" and "*" are escaped themselves; a number keeps its digits and escapes its "." or ")".
  const escaped = digits === undefined ? `${markers}\\${bullet}` : `${markers}${digits}\\${delimiter}`;
  return escaped + src.slice(whole.length);
}

function list(src) {
  if (depth >= DEEPEST_NESTING) return undefined;
  const escaped = escapeDeepMarker(src, DEEPEST_NESTING - depth);
  depth += 1;
  try {
    if (escaped === null) return Tokenizer.prototype.list.call(this, src);
    const token = Tokenizer.prototype.list.call(this, escaped);
    // The escape sits in the list's first line: the list stands for the text as written.
    if (token) token.raw = src.slice(0, token.raw.length - 1);
    return token;
  } finally {
    depth -= 1;
  }
}

function blockquote(src) {
  if (depth >= DEEPEST_NESTING) return undefined;
  depth += 1;
  try {
    return Tokenizer.prototype.blockquote.call(this, src);
  } finally {
    depth -= 1;
  }
}

export const limitNesting = { tokenizer: { list, blockquote } };
