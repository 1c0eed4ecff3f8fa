// A long text held as the chunks it is made of (a whole document being saved), so that the
// transport can send it chunk by chunk without first copying it into one string.

export class TextChunks {
  constructor(chunks) {
    this.chunks = chunks.filter((chunk) => chunk.length > 0);
  }

  get length() {
    return this.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  }

  toString() {
    return this.chunks.join('');
  }
}

/** The text itself, or the text held in chunks when given a list of them. */
export function textOf(content) {
  return Array.isArray(content) && content.every((chunk) => typeof chunk === 'string') ? new TextChunks(content) : content;
}
