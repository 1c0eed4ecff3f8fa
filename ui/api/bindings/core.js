// Page binding of the native transport: command invocation and callback registration.
//
// Exports:
//   invoke(cmd, args = {})          promise of the command's JSON answer; rejects with the error text
//                                   (a TextChunks member arrives as its whole text)
//   textChunks(text, chunkLength)   a long text cut into the chunks it is sent in
//   keepAnswerChunks(answer, content)  tells the program which parts of a long text it answered with
//                                   (a document just opened) are the chunks `content` is sent in
//   transformCallback(fn, once)     registers a page function with the transport, yields its numeric id
//   unregisterCallback(id)          forgets a registered function

import { TextChunks } from '../textChunks.js';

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

// Texts from this length on (a whole document being saved) go ahead of their call in chunks of
// at most CHUNK_LENGTH units: the transport carries one message of many megabytes several times
// slower than the same text in chunks of about a megabyte.
const CHUNK_LENGTH = 1 << 20;
const SEND_IN_CHUNKS_FROM = 2 * CHUNK_LENGTH;
const TEXT_CHUNK = '__ipc:text_chunk';
const CALL_WITH_TEXTS = '__ipc:call_with_texts';
const KEEP_RANGES = '__ipc:keep_ranges';

// The program keeps the chunks of the last call that sent texts, each under the name the page
// gave it, and a later call names an unchanged chunk instead of sending it again: a document is
// saved whole after every change, which touches one chunk of it. Names are never given twice,
// not even after a reload, so a name always stands for the one text it was given with. Where the
// program no longer keeps a name, the call is refused unrun and the plain call answers.
const pageLoad = Math.random().toString(36).slice(2);
let namesGiven = 0;
let keptChunks = []; // [{ name, text }], in the order they were sent
let keptChunksSet = 0; // how many times keptChunks was set: a late answer must not undo a newer set

function setKeptChunks(chunks) {
  keptChunks = chunks;
  keptChunksSet += 1;
  return keptChunksSet;
}

function newName() {
  namesGiven += 1;
  return `${pageLoad}-${namesGiven}`;
}

function keptChunkOf(text) {
  return keptChunks.find((chunk) => chunk.text.length === text.length && chunk.text === text);
}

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
    if (value instanceof TextChunks) {
      return value.length >= SEND_IN_CHUNKS_FROM && value.chunks.every((chunk) => chunk.isWellFormed?.() === true);
    }
    return typeof value === 'string' && value.length >= SEND_IN_CHUNKS_FROM && value.isWellFormed?.() === true;
  });
}

/** The arguments with every text held in chunks made one text, as a plain call carries it. */
function withWholeTexts(args) {
  if (!isOrdinaryObject(args)) return args;
  let copy = null;
  for (const key of Object.keys(args)) {
    if (args[key] instanceof TextChunks) {
      copy ??= { ...args };
      copy[key] = args[key].toString();
    }
  }
  return copy ?? args;
}

/** The chunks a long text member is sent in. */
function memberChunks(value) {
  return value instanceof TextChunks ? value.chunks.flatMap((chunk) => textChunks(chunk)) : textChunks(value);
}

/** The text in chunks of at most chunkLength units, never cutting a surrogate pair in two. */
export function textChunks(text, chunkLength = CHUNK_LENGTH) {
  const chunks = [];
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + chunkLength, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && end - 1 > start && last >= 0xd800 && last <= 0xdbff) end -= 1;
    chunks.push(text.slice(start, end));
    start = end;
  }
  return chunks;
}

// The call goes right behind its chunks, without waiting for their answers: the program takes
// messages in order. Should a chunk be refused, the call is refused too, unrun, and the plain
// call gives the answer.
async function invokeWithTextsAhead(cmd, args, members) {
  const call = newName();
  const rest = { ...args };
  const chunks = {};
  const sent = [];
  const kept = [];
  for (const member of members) {
    delete rest[member];
    // Each text goes in a chunk of its own; the names of kept texts that follow each other, in one.
    const messages = [];
    for (const text of memberChunks(args[member])) {
      const known = keptChunkOf(text);
      if (known) {
        kept.push(known);
        const last = messages.at(-1);
        if (last?.kept) last.kept.push(known.name);
        else messages.push({ kept: [known.name] });
      } else {
        const name = newName();
        kept.push({ name, text });
        messages.push({ text, keep: name });
      }
    }
    chunks[member] = messages.length;
    // The first chunk names the whole length, so that the program can make room for all of it at once.
    const length = args[member].length;
    messages.forEach((message, index) => {
      const chunk = index === 0 ? { call, member, index, length, ...message } : { call, member, index, ...message };
      sent.push(ipc().invoke(TEXT_CHUNK, chunk));
    });
  }
  const answer = ipc().invoke(CALL_WITH_TEXTS, { call, chunks, cmd: String(cmd), args: rest });
  setKeptChunks(kept);
  const arrived = await Promise.all(sent).then(() => true, () => false);
  if (!arrived) {
    setKeptChunks([]);
    answer.catch(() => {});
    return ipc().invoke(cmd, withWholeTexts(args));
  }
  return answer;
}

/**
 * Tells the program which parts of `answer`, the long text it last answered with and keeps (a
 * document just opened), are the first chunks `content` is sent in, so that the first save after
 * opening sends only the chunks that changed. The program lets the answer go either way, and the
 * chunks it kept before. Later calls name these chunks only once the program has taken them (the
 * promise then resolves): where it no longer keeps the answer (a save came between), they never do.
 */
export async function keepAnswerChunks(answer, content) {
  const kept = ipc()?.takeKeptAnswer?.();
  if (!kept) return;
  const ranges = [];
  const chunks = [];
  const long = longTextMembers({ content }).length > 0;
  if (long && kept.text === answer) {
    let at = 0;
    for (const text of memberChunks(content)) {
      if (!answer.startsWith(text, at)) break;
      const name = newName();
      ranges.push([name, at, at + text.length]);
      chunks.push({ name, text });
      at += text.length;
    }
  }
  const set = setKeptChunks([]);
  const taken = await ipc().invoke(KEEP_RANGES, { of: kept.name, ranges }).then(() => true, () => false);
  if (taken && keptChunksSet === set) setKeptChunks(chunks);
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
