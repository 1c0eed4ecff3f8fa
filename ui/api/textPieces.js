// A long text held as the pieces it is made of (a whole document being saved),
// so that the transport can send it without first copying it into one string.

export class TextPieces {
  constructor(pieces) {
    this.pieces = pieces.filter((piece) => piece.length > 0);
  }

  get length() {
    return this.pieces.reduce((sum, piece) => sum + piece.length, 0);
  }

  toString() {
    return this.pieces.join('');
  }
}

/** The text itself, or the text held in pieces when given a list of them. */
export function textOf(content) {
  return Array.isArray(content) && content.every((piece) => typeof piece === 'string') ? new TextPieces(content) : content;
}
