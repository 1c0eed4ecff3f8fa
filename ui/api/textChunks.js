// A long text held as the chunks it is made of (a whole document being saved), so that the
// transport can send it chunk by chunk without first copying it into one string. A chunk is a
// text, or an object whose text() makes its text: one that always stands for the same text, so
// that the transport can name it instead of making and sending its text again.

// A text of SEND_IN_CHUNKS_FROM UTF-16 units or more goes ahead of its call, in chunks of at most
// CHUNK_LENGTH units; a shorter one goes whole in the call (see bindings/core.js).
export const CHUNK_LENGTH = 1 << 20;
export const SEND_IN_CHUNKS_FROM = 2 * CHUNK_LENGTH;

export class TextChunks {
  constructor(chunks) {
    this.chunks = chunks.filter((chunk) => typeof chunk !== 'string' || chunk.length > 0);
  }

  toString() {
    return this.chunks.map(chunkText).join('');
  }
}

/** The text of a chunk. */
export function chunkText(chunk) {
  return typeof chunk === 'string' ? chunk : chunk.text();
}

function isChunk(value) {
  return typeof value === 'string' || (value !== null && typeof value === 'object' && typeof value.text === 'function');
}

/** The text itself, or the text held in chunks when given a list of them. */
export function textOf(content) {
  return Array.isArray(content) && content.every(isChunk) ? new TextChunks(content) : content;
}
