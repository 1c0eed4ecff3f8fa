// Page binding of the native transport: command invocation and callback registration.
//
// Exports:
//   invoke(cmd, args = {})        promise of the command's JSON answer; rejects with the error text
//                                 (a TextPieces member arrives as its whole text)
//   textParts(text, partLength)   a long text cut into the parts it is sent in
//   transformCallback(fn, once)   registers a page function with the transport, yields its numeric id
//   unregisterCallback(id)        forgets a registered function

import { TextPieces } from '../textPieces.js';

function ipc() {
  return window.__JOTTIQUE_IPC__;
}

/**
 * The arguments as JSON would carry them at the top level: members whose value is undefined are
 * left out, whatever the transport does with undefined.
 */
function withoutUndefinedMembers(args) {
  if (args === null || typeof args !== 'object' || Array.isArray(args)) return args;
  let copy = null;
  for (const key of Object.keys(args)) {
    if (args[key] === undefined) {
      copy ??= { ...args };
      delete copy[key];
    }
  }
  return copy ?? args;
}

// Texts from this length on (a whole document being saved) go ahead of their call in parts of
// PART_LENGTH: the transport carries one message of many megabytes several times slower than
// the same text in parts of about a megabyte.
const PART_LENGTH = 1 << 20;
const SEND_IN_PARTS_FROM = 2 * PART_LENGTH;
const TEXT_PART = '__ipc:text_part';
const CALL_WITH_TEXTS = '__ipc:call_with_texts';
let uploads = 0;

function isOrdinaryObject(args) {
  if (args === null || typeof args !== 'object') return false;
  const prototype = Object.getPrototypeOf(args);
  return prototype === Object.prototype || prototype === null;
}

/** The names of the long text members of ordinary argument objects. */
function longTextMembers(args) {
  if (!isOrdinaryObject(args)) return [];
  // A text with a lone surrogate is left to the plain call, which refuses it as a whole.
  return Object.keys(args).filter((name) => {
    const value = args[name];
    if (value instanceof TextPieces) {
      return value.length >= SEND_IN_PARTS_FROM && value.pieces.every((piece) => piece.isWellFormed?.() === true);
    }
    return typeof value === 'string' && value.length >= SEND_IN_PARTS_FROM && value.isWellFormed?.() === true;
  });
}

/** The arguments with every text held in pieces made one text, as a plain call carries it. */
function withWholeTexts(args) {
  if (!isOrdinaryObject(args)) return args;
  let copy = null;
  for (const key of Object.keys(args)) {
    if (args[key] instanceof TextPieces) {
      copy ??= { ...args };
      copy[key] = args[key].toString();
    }
  }
  return copy ?? args;
}

/** The parts a long text member is sent in. */
function memberParts(value) {
  return value instanceof TextPieces ? value.pieces.flatMap((piece) => textParts(piece)) : textParts(value);
}

/** The text in parts of PART_LENGTH units, never cutting a surrogate pair in two. */
export function textParts(text, partLength = PART_LENGTH) {
  const parts = [];
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + partLength, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && end - 1 > start && last >= 0xd800 && last <= 0xdbff) end -= 1;
    parts.push(text.slice(start, end));
    start = end;
  }
  return parts;
}

// The call goes right behind its parts, without waiting for their answers: the program takes
// messages in order. Should a part be refused, the call is refused too, unrun, and the plain
// call gives the answer.
async function invokeWithTextsAhead(cmd, args, members) {
  uploads += 1;
  const upload = `${Date.now()}-${uploads}`;
  const rest = { ...args };
  const parts = {};
  const sent = [];
  for (const member of members) {
    delete rest[member];
    const texts = memberParts(args[member]);
    parts[member] = texts.length;
    // The first part names the whole length, so that the program can make room for all of it at once.
    const length = args[member].length;
    texts.forEach((text, index) => {
      const part = index === 0 ? { upload, member, index, text, length } : { upload, member, index, text };
      sent.push(ipc().invoke(TEXT_PART, part));
    });
  }
  const answer = ipc().invoke(CALL_WITH_TEXTS, { upload, parts, cmd: String(cmd), args: rest });
  const arrived = await Promise.all(sent).then(() => true, () => false);
  if (!arrived) {
    answer.catch(() => {});
    return ipc().invoke(cmd, withWholeTexts(args));
  }
  return answer;
}

export function invoke(cmd, args = {}) {
  const sent = withoutUndefinedMembers(args);
  const members = longTextMembers(sent);
  if (members.length === 0) return ipc().invoke(cmd, withWholeTexts(sent));
  return invokeWithTextsAhead(cmd, sent, members);
}

export function transformCallback(fn, once = false) {
  return ipc().transformCallback(fn, once);
}

export function unregisterCallback(id) {
  ipc().unregisterCallback(id);
}
