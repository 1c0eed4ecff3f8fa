// A small reader and writer of regular expression sources (without the u or v flag), enough to
// take marked's rules apart and put equivalent ones together.
//
//   parseSource(source)   a tree: { alternatives: [[term, ...], ...] }, each term
//                         { kind, raw, quantifier, group? } where kind is 'group', 'class' or 'atom',
//                         and a group is { opener, alternatives } ("(", "(?:", "(?=", "(?!",
//                         "(?<=", "(?<!" or "(?<name>")
//   writeSource(tree)     the source again; writeSource(parseSource(s)) === s
//   writeTerms(terms)     the source of a sequence of terms
//   hasCapture(group)     whether a group holds a capturing group
//   isCapturing(group)    whether the group itself captures
//   countCaptures(terms)  the number of capturing groups in a sequence of terms

const QUANTIFIER = /^(?:[*+?]|\{\d+(?:,\d*)?\})\??/;
const GROUP_OPENER = /^\((?:\?(?::|=|!|<=|<!|<[A-Za-z_$][\w$]*>))?/;

export function parseSource(source) {
  let at = 0;

  function alternatives() {
    const list = [[]];
    while (at < source.length && source[at] !== ')') {
      if (source[at] === '|') {
        at += 1;
        list.push([]);
      } else {
        list[list.length - 1].push(term());
      }
    }
    return list;
  }

  function term() {
    const start = at;
    let node;
    const c = source[at];
    if (c === '\\') {
      at += 2;
      node = { kind: 'atom' };
    } else if (c === '[') {
      // In these sources a class ends at the first "]" not escaped, even right after "[" or "[^".
      at += 1;
      while (at < source.length && source[at] !== ']') at += source[at] === '\\' ? 2 : 1;
      if (at >= source.length) throw new SyntaxError(`unterminated class in ${source}`);
      at += 1;
      node = { kind: 'class' };
    } else if (c === '(') {
      const opener = GROUP_OPENER.exec(source.slice(at))[0];
      at += opener.length;
      const inner = alternatives();
      if (source[at] !== ')') throw new SyntaxError(`unbalanced group in ${source}`);
      at += 1;
      node = { kind: 'group', group: { opener, alternatives: inner } };
    } else {
      at += 1;
      node = { kind: 'atom' };
    }
    node.raw = source.slice(start, at);
    const quantifier = QUANTIFIER.exec(source.slice(at));
    node.quantifier = quantifier ? quantifier[0] : '';
    at += node.quantifier.length;
    return node;
  }

  const tree = { alternatives: alternatives() };
  if (at !== source.length) throw new SyntaxError(`unbalanced ")" in ${source}`);
  return tree;
}

function writeGroupBody(group) {
  return group.alternatives.map(writeTerms).join('|');
}

function writeTerm(node) {
  const body = node.kind === 'group' ? `${node.group.opener}${writeGroupBody(node.group)})` : node.raw;
  return body + node.quantifier;
}

export function writeTerms(terms) {
  return terms.map(writeTerm).join('');
}

export function writeSource(tree) {
  return writeGroupBody(tree);
}

export function isCapturing(group) {
  return group.opener === '(' || (group.opener.startsWith('(?<') && !/^\(\?<[=!]/.test(group.opener));
}

export function countCaptures(terms) {
  let count = 0;
  for (const node of terms) {
    if (node.kind !== 'group') continue;
    if (isCapturing(node.group)) count += 1;
    for (const alternative of node.group.alternatives) count += countCaptures(alternative);
  }
  return count;
}

export function hasCapture(group) {
  return group.alternatives.some((terms) =>
    terms.some((node) => node.kind === 'group' && (isCapturing(node.group) || hasCapture(node.group))));
}
