// marked's rules in forms that run in linear time in the page's engine, with the same results.
//
// WebKit's regular-expression JIT keeps the backtracking state of a repeated group in a fixed
// 8 KB buffer. A match that repeats a group more than about a hundred times overflows it and runs
// again in the byte-code interpreter, which takes a fresh memory page from the system for every
// few dozen repetitions and gives it back afterwards: about 5 µs a repetition, and up to a
// millisecond or more a call, where V8 takes nanoseconds. Some groups are refused by the JIT
// outright ("(?:x)+" in some contexts, "(?:x){3,}"), so those rules always run interpreted.
// marked tries its setext heading rule on every paragraph, repeating a group once per character,
// and its paragraph and link rules repeat a group once per line or character, so a long note took
// minutes to lex. Hence:
//   - every rule is rewritten so that the JIT compiles it: a repeated non-capturing group with a
//     minimum n ≥ 1 becomes n copies followed by the same group repeated from zero, which matches
//     the same text in the same order;
//   - the setext heading and paragraph rules get stand-ins that walk the block line by line with
//     small sticky expressions, and the link rule a stand-in that first tries the common case of
//     a destination without backslashes or parentheses as one character run. Each stand-in gives
//     exactly the result of the rule it replaces (the page tests compare them on random text).
//
//   jitFriendlySource(source)   the rewritten source
//   installLexerRules({ block, inline })
//                               replaces, in place, the rules of one of marked's block tables and
//                               one of its inline tables (Lexer.rules.block.gfm, ...inline.breaks)
//                               where needed; returns { name: { original, replacement } }

import { parseSource, writeSource, writeTerms, hasCapture, countCaptures } from './regexSource.js';

const REPEAT = /^(?:\+|\{(\d+),(\d*)\})(\??)$/;

function rewriteTerms(terms) {
  const out = [];
  for (const node of terms) {
    if (node.kind !== 'group') {
      out.push(node);
      continue;
    }
    const group = { opener: node.group.opener, alternatives: node.group.alternatives.map(rewriteTerms) };
    const copy = { ...node, group };
    const repeat = REPEAT.exec(node.quantifier);
    // Copies of a capturing group would renumber the captures.
    if (!repeat || group.opener !== '(?:' || hasCapture(group)) {
      out.push(copy);
      continue;
    }
    const min = repeat[1] === undefined ? 1 : Number(repeat[1]);
    const max = repeat[1] === undefined || repeat[2] === '' ? Infinity : Number(repeat[2]);
    if (min < 1 || max === min) {
      out.push(copy);
      continue;
    }
    for (let i = 0; i < min; i += 1) out.push({ ...copy, quantifier: '' });
    out.push({ ...copy, quantifier: (max === Infinity ? '*' : `{0,${max - min}}`) + repeat[3] });
  }
  return out;
}

export function jitFriendlySource(source) {
  const tree = parseSource(source);
  return writeSource({ alternatives: tree.alternatives.map(rewriteTerms) });
}

/** A sticky expression for a sequence of terms, compiled by the JIT. */
function sticky(terms, flags) {
  return new RegExp(jitFriendlySource(writeTerms(terms)), `${flags}y`);
}

function matchesAt(regex, text, at) {
  regex.lastIndex = at;
  return regex.test(text);
}

function execAt(regex, text, at) {
  regex.lastIndex = at;
  return regex.exec(text);
}

/** A result shaped like RegExp.prototype.exec's for a match at index 0. */
function matchResult(input, parts) {
  const result = parts.slice();
  result.index = 0;
  result.input = input;
  result.groups = undefined;
  return result;
}

/** An expression that answers exec (and so test) with `exec`, keeping the original's source and flags. */
class StandIn extends RegExp {
  constructor(original, exec) {
    super(original.source, original.flags);
    this.standInExec = exec;
  }

  exec(text) {
    return this.standInExec(String(text));
  }
}

/** What a lookahead group looks for, as a plain group. */
const asGroup = (node) => ({ ...node, quantifier: '', group: { ...node.group, opener: '(?:' } });
const isGroup = (node, opener) => node?.kind === 'group' && node.group.opener === opener;
const isAtom = (node, raw) => node?.kind === 'atom' && node.raw === raw && node.quantifier === '';

// Characters that "." does not match (without the s flag).
const LINE_TERMINATOR = /[\n\r\u2028\u2029]/g;

/**
 * The setext heading rule: ^(?!FIRST)((?:.|\n(?!INTERRUPT))+?)UNDERLINE. The text runs lazily up
 * to the first line break where the underline matches; it cannot cross a break before an
 * interrupting line, nor a line terminator other than "\n". So each line break is tried in turn.
 */
function setextHeadingStandIn(rule) {
  const [terms] = parseSource(rule.source).alternatives;
  const [caret, first, text, ...underline] = terms;
  if (!isAtom(caret, '^') || !isGroup(first, '(?!') || first.quantifier !== '') return null;
  if (!isGroup(text, '(') || text.quantifier !== '' || text.group.alternatives.length !== 1) return null;
  const [repeat, ...extra] = text.group.alternatives[0];
  if (extra.length > 0 || !isGroup(repeat, '(?:') || repeat.quantifier !== '+?') return null;
  const [dot, lineBreak] = repeat.group.alternatives;
  if (repeat.group.alternatives.length !== 2 || dot.length !== 1 || !isAtom(dot[0], '.')) return null;
  if (lineBreak.length !== 2 || !isAtom(lineBreak[0], '\\n') || !isGroup(lineBreak[1], '(?!')) return null;
  if (lineBreak[1].quantifier !== '' || underline.length === 0) return null;

  const flags = rule.flags;
  if (/[gysmuv]/.test(flags)) return null;
  const startsBlock = sticky([asGroup(first)], flags);
  const interrupts = sticky([asGroup(lineBreak[1])], flags);
  const underlineAt = sticky(underline, flags);
  // Captures inside the lookaheads take part in the numbering but never hold anything.
  const before = Array(countCaptures([first])).fill(undefined);
  const inside = Array(countCaptures([lineBreak[1]])).fill(undefined);

  return new StandIn(rule, (src) => {
    if (matchesAt(startsBlock, src, 0)) return null;
    let lineStart = 0;
    for (;;) {
      LINE_TERMINATOR.lastIndex = lineStart;
      const stop = LINE_TERMINATOR.exec(src);
      if (stop === null || stop[0] !== '\n') return null;
      const at = stop.index;
      if (at > 0) {
        const found = execAt(underlineAt, src, at);
        if (found) {
          const whole = src.slice(0, at + found[0].length);
          return matchResult(src, [whole, ...before, src.slice(0, at), ...inside, ...found.slice(1)]);
        }
      }
      if (matchesAt(interrupts, src, at + 1)) return null;
      lineStart = at + 1;
    }
  });
}

/**
 * The paragraph rule: ^([^\n]+(?:\n(?!INTERRUPT)[^\n]+)*), greedy with nothing after it, so
 * the longest run of non-empty lines that are not interrupted.
 */
function paragraphStandIn(rule) {
  const [terms] = parseSource(rule.source).alternatives;
  if (parseSource(rule.source).alternatives.length !== 1 || terms.length !== 2) return null;
  const [caret, body] = terms;
  if (!isAtom(caret, '^') || !isGroup(body, '(') || body.quantifier !== '') return null;
  if (body.group.alternatives.length !== 1) return null;
  const [firstLine, more, ...extra] = body.group.alternatives[0];
  if (extra.length > 0 || firstLine?.raw !== '[^\\n]' || firstLine.quantifier !== '+') return null;
  if (!isGroup(more, '(?:') || more.quantifier !== '*' || more.group.alternatives.length !== 1) return null;
  const [lineBreak, interrupt, nextLine, ...rest] = more.group.alternatives[0];
  if (rest.length > 0 || !isAtom(lineBreak, '\\n') || !isGroup(interrupt, '(?!') || interrupt.quantifier !== '') return null;
  if (nextLine?.raw !== '[^\\n]' || nextLine.quantifier !== '+') return null;

  const flags = rule.flags;
  if (/[gysmuv]/.test(flags)) return null;
  const interrupts = sticky([asGroup(interrupt)], flags);
  const inside = Array(countCaptures([interrupt])).fill(undefined);

  return new StandIn(rule, (src) => {
    if (src.length === 0 || src[0] === '\n') return null;
    let end = src.indexOf('\n');
    if (end < 0) end = src.length;
    while (end < src.length) {
      const next = end + 1;
      if (next >= src.length || src[next] === '\n' || matchesAt(interrupts, src, next)) break;
      end = src.indexOf('\n', next);
      if (end < 0) end = src.length;
    }
    const text = src.slice(0, end);
    return matchResult(src, [text, text, ...inside]);
  });
}

/**
 * The link rule, whose bare destination is a repeat of (escape | plain character | parentheses).
 * A destination of plain characters only is tried first as one character run; that result is
 * the rule's own when the matched text holds no backslash and no "(" but the one that opens the
 * destination: then no other label end could have been tried first, and the full rule could not
 * have taken the destination any further. Otherwise the full rule decides.
 */
function linkStandIn(rule, full) {
  const tree = parseSource(rule.source);
  if (tree.alternatives.length !== 1 || /[gysmuv]/.test(rule.flags)) return null;
  let found = 0;
  const rewrite = (terms) => terms.map((node) => {
    if (node.kind !== 'group') return node;
    const group = node.group;
    if (isGroup(node, '(') && found === 0 && group.alternatives.some(isBareDestination)) {
      found += 1;
      return { ...node, group: { ...group, alternatives: group.alternatives.map((alt) => (isBareDestination(alt) ? plainRun(alt) : alt)) } };
    }
    return { ...node, group: { ...group, alternatives: group.alternatives.map(rewrite) } };
  });
  const fastTerms = rewrite(tree.alternatives[0]);
  if (found !== 1) return null;
  const fast = new RegExp(jitFriendlySource(writeTerms(fastTerms)), rule.flags);

  return new StandIn(rule, (src) => {
    const quick = fast.exec(src);
    if (quick !== null && !quick[0].includes('\\') && quick[0].indexOf('(') === quick[0].lastIndexOf('(')) return quick;
    return full.exec(src);
  });
}

function hasAssertion(terms) {
  return terms.some((node) => (node.kind === 'group'
    ? /^\(\?(?:[=!]|<[=!])/.test(node.group.opener) || node.group.alternatives.some(hasAssertion)
    : node.kind === 'atom' && /^(?:\^|\$|\\[bB])$/.test(node.raw)));
}

const isLookbehind = (node) => node.kind === 'group' && /^\(\?<[=!]/.test(node.group.opener);

/** The most characters a sequence of terms can match, or Infinity. */
function longestMatch(terms) {
  let total = 0;
  for (const node of terms) {
    let one;
    if (node.kind === 'group') {
      one = /^\(\?(?:[=!]|<[=!])/.test(node.group.opener) ? 0 : Math.max(...node.group.alternatives.map(longestMatch));
    } else {
      one = node.raw === '^' || node.raw === '$' || /^\\[bB]$/.test(node.raw) ? 0 : 1;
    }
    const q = /^(?:(\?)|([*+])|\{(\d+)(,?)(\d*)\})\??$/.exec(node.quantifier);
    if (node.quantifier === '') total += one;
    else if (q[1]) total += one;
    else if (q[2] || (q[4] && q[5] === '')) total += one === 0 ? 0 : Infinity;
    else total += one * Number(q[5] || q[3]);
  }
  return total;
}

/**
 * A rule whose lookaheads hold alternatives that start with a lookbehind, which the JIT does
 * not compile (marked's inline text rule, tried for every run of plain text, looks behind
 * "http://" and "www."). The rule without those alternatives is compiled; its match is the
 * rule's own when none of the removed alternatives could have held anywhere up to the end of
 * that match, which a search for them without their lookbehinds rules out cheaply.
 */
function lookbehindFreeStandIn(rule, full) {
  if (/[gysuv]/.test(rule.flags)) return null;
  const removed = [];
  const strip = (terms, inLookahead) => terms.map((node) => {
    if (node.kind !== 'group') return node;
    const lookahead = inLookahead || /^\(\?[=!]$/.test(node.group.opener);
    let alternatives = node.group.alternatives.map((alt) => strip(alt, lookahead));
    if (lookahead) {
      const kept = alternatives.filter((alt) => !(alt.length > 0 && isLookbehind(alt[0])));
      if (kept.length !== alternatives.length && kept.length > 0) {
        for (const alt of alternatives) if (!kept.includes(alt)) removed.push(alt.slice(1));
        alternatives = kept;
      }
    }
    return { ...node, group: { ...node.group, alternatives } };
  });
  const tree = parseSource(rule.source);
  const stripped = { alternatives: tree.alternatives.map((alt) => strip(alt, false)) };
  const source = writeSource(stripped);
  // What is removed must be plain text patterns: a lookaround or an assertion in them could
  // look past the end of the window searched below.
  if (removed.length === 0 || removed.some(hasAssertion) || /\(\?<[=!]/.test(source)) return null;
  const reach = Math.max(...removed.map(longestMatch));
  if (!Number.isFinite(reach)) return null;
  const compiled = new RegExp(jitFriendlySource(source), rule.flags);
  const removedAnywhere = new RegExp(removed.map(writeTerms).join('|'), rule.flags.replace('m', ''));

  return new StandIn(rule, (src) => {
    const found = compiled.exec(src);
    if (found === null || found.index !== 0) return full.exec(src);
    const window = src.slice(0, found[0].length + reach);
    if (removedAnywhere.test(window)) return full.exec(src);
    return found;
  });
}

// (?!<)(?:ESCAPE|ESCAPE|[PLAIN]|\(...\))+ where only the plain class takes a character other
// than "\" and "(" first.
function isBareDestination(terms) {
  if (terms.length !== 2 || !isGroup(terms[0], '(?!') || !isGroup(terms[1], '(?:') || terms[1].quantifier !== '+') return false;
  const choices = terms[1].group.alternatives;
  const plain = choices.filter((alt) => alt.length === 1 && alt[0].kind === 'class' && alt[0].quantifier === '');
  if (plain.length !== 1) return false;
  const plainClass = new RegExp(plain[0][0].raw);
  if (['\\', '(', ')'].some((c) => plainClass.test(c))) return false;
  return choices.every((alt) => alt === plain[0] || isAtom(alt[0], '\\\\') || isAtom(alt[0], '\\('));
}

function plainRun(terms) {
  const plain = terms[1].group.alternatives.find((alt) => alt.length === 1 && alt[0].kind === 'class');
  return [terms[0], { ...plain[0], quantifier: '+' }];
}

function replaceRegexes(table, standIns, replaced, prefix) {
  for (const [name, value] of Object.entries(table)) {
    if (!(value instanceof RegExp) || /[uv]/.test(value.flags)) continue;
    const rewritten = jitFriendlySource(value.source);
    const jit = rewritten === value.source ? value : new RegExp(rewritten, value.flags);
    const next = standIns[name]?.(value, jit) ?? jit;
    if (next !== value) {
      table[name] = next;
      replaced[`${prefix}.${name}`] = { original: value, replacement: next };
    }
  }
}

const BLOCK_STAND_INS = {
  lheading: setextHeadingStandIn,
  lheadingAfterDef: setextHeadingStandIn,
  paragraph: paragraphStandIn,
};

const INLINE_STAND_INS = {
  link: linkStandIn,
  text: lookbehindFreeStandIn,
};

export function installLexerRules({ block, inline }) {
  const replaced = {};
  replaceRegexes(block, BLOCK_STAND_INS, replaced, 'block');
  replaceRegexes(inline, INLINE_STAND_INS, replaced, 'inline');
  return replaced;
}
