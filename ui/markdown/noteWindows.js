// Where a note's Markdown can be cut into windows that lex on their own exactly as they do
// inside the whole text, so that a long note is converted a window at a time.
//
// A window ends after a blank line, before a line that starts in the first column with
// something other than a list marker. There every block of marked's ends, except:
//   - a fenced code block or an HTML block of the kinds that run to an end marker (<script>,
//     <pre>, <style>, <textarea>, comments, <?...?>, <!X...>, CDATA) still open: marked then
//     takes it to the end of the window, so it is the window's last block;
//   - a link reference definition whose title (in double quotes or parentheses) spans the blank
//     line;
//   - a list, which goes on after a blank line with a marker (those lines never start a window).
// Everything else marked keeps across blocks is the table of link definitions, which a caller
// gathers from every window before it lexes any window's inline text, and the last token
// (a blank line in both cases here).
//
//   normalizeNewlines(text)            line breaks as marked reads them ("\r\n" and "\r" as "\n")
//   windowEnd(text, from, size)        where the window from `from` of about `size` characters
//                                      ends: the first cut at or after from + size, else the end
//   windowIsWhole(text, from, end, tokens)
//                                      whether the window's block tokens (lexed from
//                                      text.slice(from, end) alone) end where the whole text's do
//   mayDefineLinks(text)               false when the text holds no link definition at all

const LINE_BREAKS = /\r\n|\r/g;

export function normalizeNewlines(text) {
  return text.includes('\r') ? text.replace(LINE_BREAKS, '\n') : text;
}

// A blank line followed by a line starting a block in the first column that cannot be a list
// item (a list marker followed by a blank, a tab or the end of the line).
const CUT = /\n[ \t]*\n(?=[^\s*+\-\d]|\d(?!\d{0,8}[.)](?:[ \t\n]|$))|[*+-](?![ \t\n]|$))/g;

export function windowEnd(text, from, size) {
  if (from + size >= text.length) return text.length;
  // The cut is after the blank line's "\n": start the search so that it may end right there.
  CUT.lastIndex = Math.max(from, from + size - 1);
  for (;;) {
    const found = CUT.exec(text);
    if (found === null) return text.length;
    const end = found.index + found[0].length;
    if (end > from) return end;
  }
}

// A definition with a title that opens with a double quote or a parenthesis: such a title may
// run over blank lines. Wider than marked's definition rule, never narrower.
const DEFINITION_TITLE =
  /\]:[ \t]*(?:\n[ \t]*)?(?:<(?:\\.|[^\n<>\\])*>|[^\s<]\S*)[ \t]*(?:\n[ \t]*)?["(]/;

export function windowIsWhole(text, from, end, tokens) {
  if (end >= text.length) return true;
  // marked gives the blank lines after a block a token of their own, but those after an HTML
  // block too, so an HTML block that ran to the end of the window looks like one that ended:
  // none may end a window. A fenced block closed before the blank line is followed by that
  // line's token; one that is the very last token ran to the end of the window.
  let last = tokens.length - 1;
  while (last >= 0 && tokens[last].type === 'space') last -= 1;
  const block = tokens[last];
  if (block?.type === 'html') return false;
  if (block?.type === 'code' && block.codeBlockStyle !== 'indented' && last === tokens.length - 1) return false;
  return !DEFINITION_TITLE.test(text.slice(from, end));
}

export function mayDefineLinks(text) {
  return text.includes(']:');
}
