// Page binding of the native transport: command invocation and callback registration.
//
// Exports:
//   invoke(cmd, args = {})          promise of the command's JSON answer; rejects with the error text
//                                   (a TextChunks member arrives as its whole text)
//   textChunks(text, chunkLength)   a long text cut into the chunks it is sent in
//   keepAnswerChunks(answer, opened)  tells the program which parts of a long text it answered with
//                                   (a document just opened) are which chunks of a text sent later
//   forgetKeptChunks()              forgets the chunks the program keeps (another document is open)
//   transformCallback(fn, once)     registers a page function with the transport, yields its numeric id
//   unregisterCallback(id)          forgets a registered function

import { TextChunks, chunkText, CHUNK_LENGTH, SEND_IN_CHUNKS_FROM } from '../textChunks.js';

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

// Texts from SEND_IN_CHUNKS_FROM units on (a whole document being saved) go ahead of their call
// in chunks of at most CHUNK_LENGTH units: the transport carries one message of many megabytes
// several times slower than the same text in chunks of about a megabyte.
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
// [{ chunk, names, length }], in the order they were sent: a chunk given as text (cut to at most
// CHUNK_LENGTH units) is known again by its text, one given as an object (see textChunks.js) by
// the object, whose text is not kept; `names` are those of the texts it was sent in.
let keptChunks = [];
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

function keptChunkOf(chunk) {
  return keptChunks.find((kept) => kept.chunk === chunk);
}

function isOrdinaryObject(args) {
  if (args === null || typeof args !== 'object') return false;
  const prototype = Object.getPrototypeOf(args);
  return prototype === Object.prototype || prototype === null;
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

/** Where the chunks of text [start, end) of at most chunkLength units end, never cutting a surrogate pair in two. */
function chunkEnds(text, start, end, chunkLength = CHUNK_LENGTH) {
  const ends = [];
  for (let at = start; at < end;) {
    let to = Math.min(at + chunkLength, end);
    const last = text.charCodeAt(to - 1);
    if (to < end && to - 1 > at && last >= 0xd800 && last <= 0xdbff) to -= 1;
    ends.push(to);
    at = to;
  }
  return ends;
}

/** The text in chunks of at most chunkLength units, never cutting a surrogate pair in two. */
export function textChunks(text, chunkLength = CHUNK_LENGTH) {
  let start = 0;
  return chunkEnds(text, 0, text.length, chunkLength).map((end) => {
    const chunk = text.slice(start, end);
    start = end;
    return chunk;
  });
}

/**
 * How a text member goes: where it is long and well formed, in `pieces` sent ahead of the call,
 * each a chunk the program keeps ({kept}) or a chunk with its text made now ({chunk, text}); else
 * whole, as `text`, in the plain call. Texts are cut in chunks of at most CHUNK_LENGTH units.
 */
function planOf(value) {
  const pieces = [];
  let length = 0;
  let wellFormed = true;
  for (const chunk of value instanceof TextChunks ? value.chunks : [value]) {
    for (const part of typeof chunk === 'string' ? textChunks(chunk) : [chunk]) {
      const kept = keptChunkOf(part);
      if (kept) {
        pieces.push({ kept });
        length += kept.length;
        continue;
      }
      const text = chunkText(part);
      // A text with a lone surrogate is left to the plain call, which refuses it as a whole.
      wellFormed &&= text.isWellFormed?.() === true;
      pieces.push({ chunk: part, text });
      length += text.length;
    }
  }
  if (wellFormed && length >= SEND_IN_CHUNKS_FROM) return { pieces, length };
  return { text: pieces.map((piece) => piece.text ?? chunkText(piece.kept.chunk)).join('') };
}

/** The messages a member goes in, and the chunks the program keeps once it has them. */
function messagesOf({ pieces }, kept) {
  // Each text goes in a message of its own; the names of kept chunks that follow each other, in one.
  const messages = [];
  for (const piece of pieces) {
    if (piece.kept) {
      kept.push(piece.kept);
      const last = messages.at(-1);
      if (last?.kept) last.kept.push(...piece.kept.names);
      else messages.push({ kept: [...piece.kept.names] });
      continue;
    }
    const names = [];
    for (const text of typeof piece.chunk === 'string' ? [piece.text] : textChunks(piece.text)) {
      const name = newName();
      names.push(name);
      messages.push({ text, keep: name });
    }
    kept.push({ chunk: piece.chunk, names, length: piece.text.length });
  }
  return messages;
}

// The call goes right behind its chunks, without waiting for their answers: the program takes
// messages in order. Should a chunk be refused, the call is refused too, unrun, and the plain
// call gives the answer, its texts made again.
async function invokeWithTextsAhead(cmd, args, plans) {
  const call = newName();
  const rest = { ...args };
  const chunks = {};
  const sent = [];
  const kept = [];
  for (const [member, plan] of plans) {
    delete rest[member];
    const messages = messagesOf(plan, kept);
    chunks[member] = messages.length;
    // The first chunk names the whole length, so that the program can make room for all of it at once.
    messages.forEach((message, index) => {
      const chunk = index === 0 ? { call, member, index, length: plan.length, ...message }
        : { call, member, index, ...message };
      sent.push(ipc().invoke(TEXT_CHUNK, chunk));
    });
  }
  // The texts made are the transport's now: nothing here holds them while the program answers.
  plans.clear();
  const answer = ipc().invoke(CALL_WITH_TEXTS, { call, chunks, cmd: String(cmd), args: rest });
  setKeptChunks(kept);
  // The program lets a long answer it kept go once it takes a call with texts: so does the page.
  ipc().takeKeptAnswer?.();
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
 * document just opened), are chunks of a text to be sent later: `opened` lists them with where
 * each is in `answer`, [{chunk, start, end}] (see textChunks.js for what a chunk is), so that
 * the first save after opening sends only the chunks that changed. The program lets the answer
 * go either way, and the chunks it kept before. Later calls name these chunks only once the
 * program has taken them (the promise then resolves): where it no longer keeps the answer, they
 * never do. After a call that sent texts the answer is gone, and nothing is sent.
 */
export async function keepAnswerChunks(answer, opened) {
  const kept = ipc()?.takeKeptAnswer?.();
  if (!kept) return;
  const ranges = [];
  const chunks = [];
  if (kept.text === answer && answer.length >= SEND_IN_CHUNKS_FROM) {
    for (const { chunk, start, end } of opened) {
      // Known again as a call would know it: a text by the texts it is cut in (its own, never
      // parts of the answer, which they would hold on to), an object whole.
      let at = start;
      if (typeof chunk === 'string') {
        for (const text of textChunks(chunk)) {
          const name = newName();
          ranges.push([name, at, at + text.length]);
          chunks.push({ chunk: text, names: [name], length: text.length });
          at += text.length;
        }
        continue;
      }
      const names = [];
      for (const to of chunkEnds(answer, start, end)) {
        const name = newName();
        ranges.push([name, at, to]);
        names.push(name);
        at = to;
      }
      chunks.push({ chunk, names, length: end - start });
    }
  }
  const set = setKeptChunks([]);
  const taken = await ipc().invoke(KEEP_RANGES, { of: kept.name, ranges }).then(() => true, () => false);
  if (taken && keptChunksSet === set) setKeptChunks(chunks);
}

/**
 * Forgets the chunks the program keeps for the next call, and the long answer it keeps: another
 * document is open (the program lets them go as it opens one), and they hold on to the last one.
 */
export function forgetKeptChunks() {
  setKeptChunks([]);
  ipc()?.takeKeptAnswer?.();
}

export function invoke(cmd, args = {}) {
  const sent = withoutUndefinedMembers(args);
  if (!isOrdinaryObject(sent)) return ipc().invoke(cmd, sent);
  const plans = new Map();
  let plain = sent;
  for (const key of Object.keys(sent)) {
    const value = sent[key];
    if (!(value instanceof TextChunks) && !(typeof value === 'string' && value.length >= SEND_IN_CHUNKS_FROM)) continue;
    const plan = planOf(value);
    if (plan.pieces) {
      plans.set(key, plan);
    } else if (plan.text !== value) {
      if (plain === sent) plain = { ...sent };
      plain[key] = plan.text;
    }
  }
  if (plans.size === 0) return ipc().invoke(cmd, plain);
  return invokeWithTextsAhead(cmd, plain, plans);
}

export function transformCallback(fn, once = false) {
  return ipc().transformCallback(fn, once);
}

export function unregisterCallback(id) {
  ipc().unregisterCallback(id);
}
