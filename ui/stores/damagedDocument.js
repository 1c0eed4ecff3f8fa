// A document file whose text starts like JSON but does not parse (cut short by a full disk, mangled
// by a sync conflict) is damaged, not Markdown: the Markdown import would make it an empty document,
// with no word of why. It is refused with an error that says where the JSON breaks.
//
// Exports:
//   looksLikeJson         whether a text's first non-blank character is "{" or "["
//   jsonFaultOffset       where a text stops being valid JSON (-1 when it is valid); engine-neutral,
//                         since the engine's JSON.parse messages may name no position at all
//   DamagedDocumentError  the error for such a file; its message names the file and the position
//   damagedDocumentError  builds that error for a text and the file's path

const FIRST_VISIBLE = /\S/;

/** Whether the first non-blank character of a text opens a JSON object or array. */
export function looksLikeJson(text) {
  const first = FIRST_VISIBLE.exec(text);
  return first !== null && (first[0] === '{' || first[0] === '[');
}

const SPACE = 0x20;
const TAB = 0x09;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const SIMPLE_ESCAPES = new Set(['"', '\\', '/', 'b', 'f', 'n', 'r', 't']);
const HEX_DIGIT = /^[0-9a-fA-F]$/;
const DIGIT = /^[0-9]$/;
const LITERALS = { t: 'true', f: 'false', n: 'null' };

// What the scanner expects next.
const VALUE = 0;
const VALUE_OR_CLOSE = 1; // just after "["
const KEY = 2; // after "," in an object
const KEY_OR_CLOSE = 3; // just after "{"
const AFTER_VALUE = 4;

/**
 * The offset of the first character at which a text stops being valid JSON (RFC 8259, as
 * JSON.parse reads it), the text's length when it ends too early, or -1 when it is valid.
 * Iterative, so deep nesting costs no stack.
 */
export function jsonFaultOffset(text) {
  const length = text.length;
  const closers = [];
  let at = 0;
  let state = VALUE;

  const skipSpace = () => {
    for (; at < length; at += 1) {
      const code = text.charCodeAt(at);
      if (code !== SPACE && code !== TAB && code !== LINE_FEED && code !== CARRIAGE_RETURN) return;
    }
  };
  const isDigit = () => at < length && DIGIT.test(text[at]);
  const digits = () => {
    while (isDigit()) at += 1;
  };

  // Each scanner leaves `at` after what it read and answers true, or at the fault and answers false.
  const scanString = () => {
    at += 1;
    while (at < length) {
      const code = text.charCodeAt(at);
      if (code === QUOTE) {
        at += 1;
        return true;
      }
      if (code < SPACE) return false;
      if (code === BACKSLASH) {
        at += 1;
        if (at >= length) return false;
        if (text[at] === 'u') {
          for (let k = 0; k < 4; k += 1) {
            at += 1;
            if (at >= length || !HEX_DIGIT.test(text[at])) return false;
          }
        } else if (!SIMPLE_ESCAPES.has(text[at])) {
          return false;
        }
      }
      at += 1;
    }
    return false;
  };
  const scanNumber = () => {
    if (text[at] === '-') at += 1;
    if (text[at] === '0') at += 1;
    else if (isDigit()) digits();
    else return false;
    if (text[at] === '.') {
      at += 1;
      if (!isDigit()) return false;
      digits();
    }
    if (text[at] === 'e' || text[at] === 'E') {
      at += 1;
      if (text[at] === '+' || text[at] === '-') at += 1;
      if (!isDigit()) return false;
      digits();
    }
    return true;
  };
  const scanLiteral = (word) => {
    for (const letter of word) {
      if (text[at] !== letter) return false;
      at += 1;
    }
    return true;
  };

  for (;;) {
    skipSpace();
    const char = text[at];
    if (state === VALUE_OR_CLOSE && char === ']') {
      closers.pop();
      at += 1;
      state = AFTER_VALUE;
    } else if (state === KEY_OR_CLOSE && char === '}') {
      closers.pop();
      at += 1;
      state = AFTER_VALUE;
    } else if (state === VALUE || state === VALUE_OR_CLOSE) {
      if (char === '{') {
        closers.push('}');
        at += 1;
        state = KEY_OR_CLOSE;
        continue;
      }
      if (char === '[') {
        closers.push(']');
        at += 1;
        state = VALUE_OR_CLOSE;
        continue;
      }
      let read;
      if (char === '"') read = scanString();
      else if (char === '-' || (char !== undefined && DIGIT.test(char))) read = scanNumber();
      else if (LITERALS[char] !== undefined) read = scanLiteral(LITERALS[char]);
      else read = false;
      if (!read) return at;
      state = AFTER_VALUE;
    } else if (state === KEY || state === KEY_OR_CLOSE) {
      if (char !== '"' || !scanString()) return at;
      skipSpace();
      if (text[at] !== ':') return at;
      at += 1;
      state = VALUE;
    } else {
      if (closers.length === 0) return at === length ? -1 : at;
      const closer = closers[closers.length - 1];
      if (char === ',') {
        at += 1;
        state = closer === '}' ? KEY : VALUE;
      } else if (char === closer) {
        closers.pop();
        at += 1;
      } else {
        return at;
      }
    }
  }
}

/** Line and column (both from 1) of an offset; CR LF, LF and a lone CR each end a line. */
function lineAndColumn(text, offset) {
  let line = 1;
  let lineStart = 0;
  for (let i = 0; i < offset; i += 1) {
    const code = text.charCodeAt(i);
    if (code === LINE_FEED || (code === CARRIAGE_RETURN && text.charCodeAt(i + 1) !== LINE_FEED)) {
      line += 1;
      lineStart = i + 1;
    }
  }
  return { line, column: offset - lineStart + 1 };
}

function faultText(text, offset) {
  if (offset >= text.length) return 'the text ends too early';
  const found = String.fromCodePoint(text.codePointAt(offset));
  // Quoted as JSON, so a control character or a lone surrogate half shows as an escape.
  return `unexpected ${JSON.stringify(found)}`;
}

export class DamagedDocumentError extends Error {
  constructor(message, { path, offset, line, column } = {}) {
    super(message);
    this.name = 'DamagedDocumentError';
    this.path = path;
    this.offset = offset;
    this.line = line;
    this.column = column;
  }
}

/**
 * The error for a text that looks like JSON but does not parse. The position is counted in the
 * text given (without a byte-order mark, which no editor shows). `parseError` is what JSON.parse
 * threw, used only when the scanner finds no fault (an engine limit rather than the syntax).
 */
export function damagedDocumentError(text, path, parseError) {
  const name = path ? `The document ${path}` : 'The document';
  const offset = jsonFaultOffset(text);
  if (offset < 0) {
    return new DamagedDocumentError(
      `${name} could not be read as JSON (${parseError?.message ?? 'unknown error'}). The file was not changed.`,
      { path },
    );
  }
  const { line, column } = lineAndColumn(text, offset);
  return new DamagedDocumentError(
    `${name} is damaged: not valid JSON at line ${line}, column ${column} (${faultText(text, offset)}). ` +
      'The file was not changed.',
    { path, offset, line, column },
  );
}
