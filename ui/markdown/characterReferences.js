// Character references that stand for "#" or a tag character ("&#35;", "&num;", "&#x61;") are
// never part of a tag link: tag runs are found in the text as written, where a reference is a
// unit of its own. The parsed DOM only holds the characters, so each such reference is marked
// in the HTML text before parsing: a mark character follows it, and the mark travels through the
// parser and the sanitiser as text next to the character it stands for. The tag-run search reads
// a marked character as no tag character; the HTML written out gives it back as a reference.
//
// Exports:
//   keepReferencesInMarkdownText   marked extension: Markdown text keeps such references as
//                                  references instead of the characters (marked decodes
//                                  numeric ones in text itself)
//   parseMarkingReferences(html, parse)
//                                  {root, mark}: the tree parse() gives for the HTML with such
//                                  references marked, and the mark; or, when the HTML has none
//                                  in its text or a mark landed anywhere but after one in text,
//                                  the tree of the HTML as it is and a null mark
//   maskReferences(text, mark)     text of the same length in which marked characters and their
//                                  marks read as no tag characters, for the tag-run search
//   writeReferences(html, mark)    serialised HTML with each marked character as a reference

// "#" and the tag characters.
const TAG_CHARACTER = /^[#0-9A-Za-z_/]$/;
// The named references for these characters; all need the semicolon.
const NAMED_TAG_CHARACTERS = new Set(['num', 'sol', 'lowbar', 'UnderBar']);

// Code points that no character reference yields (the parser maps references to 0x80-0x9F to
// other characters, and no named reference gives one): in a parsed tree they come only from
// the text itself. U+0085 is left out as some engines read it as a line end.
const MARK_CANDIDATES = [
  0x80, 0x82, 0x83, 0x84, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8e, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
  0x97, 0x98, 0x99, 0x9a, 0x9b, 0x9c, 0x9e, 0x9f,
].map((code) => String.fromCharCode(code));

// ---------------------------------------------------------------------------------------------
// Markdown text

// marked's own handling of text: numeric references become their characters, and an ampersand
// that starts no reference is escaped.
const MARKED_NUMERIC_REFERENCE = /&#(?:(\d{1,7})|[Xx]([A-Fa-f0-9]{1,6}));|&(?!(#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);)/g;
const MARKED_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const MARKED_UNESCAPED = /[<>"']|&(?!(#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);)/g;

function markedCharacter(code) {
  if (code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return '\uFFFD';
  if (code === 38) return '&amp;';
  return String.fromCodePoint(code);
}

/** The text marked would render, except that references to tag characters stay as written. */
function textKeepingReferences(raw) {
  let kept = false;
  const text = raw.replace(MARKED_NUMERIC_REFERENCE, (reference, decimal, hex) => {
    if (decimal === undefined && hex === undefined) return '&amp;';
    const character = markedCharacter(decimal === undefined ? Number.parseInt(hex, 16) : Number.parseInt(decimal, 10));
    if (!TAG_CHARACTER.test(character)) return character;
    kept = true;
    return reference;
  });
  return kept ? text.replace(MARKED_UNESCAPED, (c) => MARKED_ESCAPES[c]) : null;
}

export const keepReferencesInMarkdownText = {
  renderer: {
    text(token) {
      // Only inline text that marked decoded; text inside raw HTML keeps its references anyway.
      if (token.escaped !== false || token.tokens || !token.raw.includes('&#')) return false;
      return textKeepingReferences(token.raw) ?? false;
    },
  },
};

// ---------------------------------------------------------------------------------------------
// HTML text

const NUMERIC_REFERENCE = /&#(?:[xX]([0-9a-fA-F]+)|([0-9]+));?/y;
const NAMED_REFERENCE = /&([A-Za-z]+);/y;
// A quick look for such references: numbers from "#" to "z" (some others too) and the names.
const ANY_TAG_REFERENCE =
  /&(?:#[xX]0*(?:2[3fF]|3[0-9]|[4-7][0-9a-fA-F])|#0*(?:3[5-9]|[4-9][0-9]|1[01][0-9]|12[0-2])|num;|sol;|lowbar;|UnderBar;)/;
// Elements whose content is not parsed for references or tags.
const RAW_TEXT = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'noscript']);
// Elements whose content has references but no tags.
const ESCAPABLE_RAW_TEXT = new Set(['textarea', 'title']);
// Elements whose text is written out as it is, so a reference written there would not read back.
const LITERAL_TEXT_PARENTS = new Set([...RAW_TEXT, 'plaintext']);
const TAG_NAME = /[A-Za-z][^\t\n\f\r />]*/y;
const SPACE = /[\t\n\f\r ]/;
const AMPERSAND = /&/g;
const AMPERSAND_OR_TAG = /[&<]/g;

/** Where the reference at `at` ends when it gives a tag character; otherwise -1. */
function tagCharacterReferenceAt(html, at) {
  NUMERIC_REFERENCE.lastIndex = at;
  let match = NUMERIC_REFERENCE.exec(html);
  if (match) {
    const code = match[1] === undefined ? Number.parseInt(match[2], 10) : Number.parseInt(match[1], 16);
    const character = code < 0x80 ? String.fromCharCode(code) : '';
    return TAG_CHARACTER.test(character) ? NUMERIC_REFERENCE.lastIndex : -1;
  }
  NAMED_REFERENCE.lastIndex = at;
  match = NAMED_REFERENCE.exec(html);
  return match && NAMED_TAG_CHARACTERS.has(match[1]) ? NAMED_REFERENCE.lastIndex : -1;
}

/** A mark character for this HTML, or null when it references no tag character (the usual case). */
function referenceMarkFor(html) {
  if (!ANY_TAG_REFERENCE.test(html)) return null;
  return MARK_CANDIDATES.find((mark) => !html.includes(mark)) ?? null;
}

/** Where the tag starting at `at` ("<" and a letter, or "</" and a letter) ends, or -1. */
function endOfTag(html, at) {
  let i = at;
  const length = html.length;
  while (i < length) {
    const c = html[i];
    if (c === '>') return i + 1;
    if (SPACE.test(c) || c === '/') {
      i += 1;
      continue;
    }
    // An attribute: its name (an "=" may begin it), then maybe a value.
    i += 1;
    while (i < length && !SPACE.test(html[i]) && !'/>='.includes(html[i])) i += 1;
    while (i < length && SPACE.test(html[i])) i += 1;
    if (html[i] !== '=') continue;
    i += 1;
    while (i < length && SPACE.test(html[i])) i += 1;
    const quote = html[i];
    if (quote === '"' || quote === "'") {
      const close = html.indexOf(quote, i + 1);
      if (close < 0) return -1;
      i = close + 1;
    } else {
      while (i < length && !SPACE.test(html[i]) && html[i] !== '>') i += 1;
    }
  }
  return -1;
}

/** Where the content of a raw text element named `name` ends (its end tag), or the end. */
function endOfRawText(html, at, name) {
  const pattern = new RegExp(`</${name}[\\t\\n\\f\\r />]`, 'ig');
  pattern.lastIndex = at;
  return pattern.exec(html)?.index ?? html.length;
}

/** Where the markup at `at` ("<!" or "<?") ends. */
function endOfDeclaration(html, at) {
  if (html.startsWith('<!--', at)) {
    if (html.startsWith('<!-->', at)) return at + 5;
    if (html.startsWith('<!--->', at)) return at + 6;
    const close = /--!?>/g;
    close.lastIndex = at + 4;
    const found = close.exec(html);
    return found ? close.lastIndex : html.length;
  }
  if (html.startsWith('<![CDATA[', at)) {
    const close = html.indexOf(']]>', at);
    return close < 0 ? html.length : close + 3;
  }
  const close = html.indexOf('>', at);
  return close < 0 ? html.length : close + 1;
}

/**
 * The HTML with `mark` after every reference to a tag character in its text, as far as it can
 * tell text from markup; where unsure it marks nothing, and marksAreSound finds any mark that
 * landed elsewhere.
 */
function markReferences(html, mark) {
  const pieces = [];
  let copied = 0;
  let i = 0;
  // Text in an element with references but no tags: until this end.
  let escapableUntil = -1;
  while (i < html.length) {
    const special = escapableUntil >= 0 ? AMPERSAND : AMPERSAND_OR_TAG;
    special.lastIndex = i;
    // No ampersand further on: nothing more to mark.
    if (!special.test(html)) break;
    let at = special.lastIndex - 1;
    if (escapableUntil >= 0 && at >= escapableUntil) {
      i = escapableUntil;
      escapableUntil = -1;
      continue;
    }
    if (html[at] === '&') {
      const end = tagCharacterReferenceAt(html, at);
      if (end < 0) {
        i = at + 1;
        continue;
      }
      pieces.push(html.slice(copied, end), mark);
      copied = end;
      i = end;
      continue;
    }
    const after = html[at + 1] ?? '';
    if (after === '!' || after === '?') {
      i = endOfDeclaration(html, at);
      continue;
    }
    const closing = after === '/';
    TAG_NAME.lastIndex = at + (closing ? 2 : 1);
    const name = TAG_NAME.exec(html);
    if (!name) {
      // "</" without a name starts a bogus comment; a lone "<" is text.
      i = closing ? endOfDeclaration(html, at) : at + 1;
      continue;
    }
    at = endOfTag(html, TAG_NAME.lastIndex);
    if (at < 0) break;
    i = at;
    if (closing) continue;
    const element = name[0].toLowerCase();
    if (element === 'plaintext') break;
    if (RAW_TEXT.has(element)) i = endOfRawText(html, i, element);
    else if (ESCAPABLE_RAW_TEXT.has(element)) escapableUntil = endOfRawText(html, i, element);
  }
  if (copied === 0) return html;
  pieces.push(html.slice(copied));
  return pieces.join('');
}

/** Every element, text, comment and processing instruction under root, template contents too. */
function* nodesOf(root) {
  if (root.content?.nodeType === 11) yield* nodesOf(root.content);
  const doc = root.ownerDocument ?? root;
  // NodeFilter.SHOW_ELEMENT | SHOW_TEXT | SHOW_PROCESSING_INSTRUCTION | SHOW_COMMENT
  const walker = doc.createTreeWalker(root, 0x1 | 0x4 | 0x80 | 0x40);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    yield node;
    if (node.nodeType === 1 && node.content?.nodeType === 11) yield* nodesOf(node.content);
  }
}

/** Whether every mark in the tree follows a character in text that may be written as a reference. */
function marksAreSound(root, mark) {
  for (const node of nodesOf(root)) {
    if (node.nodeType === 1) {
      for (const attribute of node.attributes) if (attribute.value.includes(mark)) return false;
      continue;
    }
    const data = node.data;
    if (!data.includes(mark)) continue;
    if (node.nodeType !== 3) return false;
    if (node.parentNode?.nodeType === 1 && LITERAL_TEXT_PARENTS.has(node.parentNode.localName)) return false;
    for (let at = data.indexOf(mark); at >= 0; at = data.indexOf(mark, at + 1)) {
      if (at === 0 || !TAG_CHARACTER.test(data[at - 1])) return false;
    }
  }
  return true;
}

export function parseMarkingReferences(html, parse) {
  const mark = referenceMarkFor(html);
  if (mark !== null) {
    const root = parse(markReferences(html, mark));
    if (!root || marksAreSound(root, mark)) return { root, mark };
  }
  return { root: parse(html), mark: null };
}

export function maskReferences(text, mark) {
  if (mark === null || !text.includes(mark)) return text;
  return text.replaceAll(new RegExp(`[^${mark}]${mark}`, 'g'), mark + mark);
}

export function writeReferences(html, mark) {
  if (mark === null) return html;
  return html.replace(new RegExp(`([#0-9A-Za-z_/])${mark}`, 'g'), (_, character) => `&#${character.charCodeAt(0)};`);
}
