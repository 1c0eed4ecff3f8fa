// marked's rules rewritten for WebKit's regex JIT, and the stand-ins for the heading, paragraph,
// link and text rules: every one gives exactly the original's match, and lexing gives the same
// tokens. (That they run in linear time in the page's engine is measured by bench/.)
import { describe, test, expect, beforeAll, afterAll } from 'vitest';
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { Lexer } from '../../../ui/node_modules/marked/lib/marked.esm.js';
import { jitFriendlySource, installLexerRules } from '../../../ui/markdown/lexerRules.js';
import { parseSource, writeSource } from '../../../ui/markdown/regexSource.js';
import { SEED, PROPERTY_TIMEOUT_MS } from '../properties/hostile.js';

const block = Lexer.rules.block.gfm;
const inline = Lexer.rules.inline.breaks;
const original = { block: { ...block }, inline: { ...inline } };
let replaced;
let installed;

beforeAll(() => {
  replaced = installLexerRules({ block, inline });
  installed = { block: { ...block }, inline: { ...inline } };
});

afterAll(() => {
  Object.assign(block, original.block);
  Object.assign(inline, original.inline);
});

/** Lexes with marked's own rules or with the installed ones. */
function lex(text, rules) {
  Object.assign(block, rules.block);
  Object.assign(inline, rules.inline);
  try {
    return JSON.stringify(new Lexer({ gfm: true, breaks: true }).lex(text));
  } finally {
    Object.assign(block, installed.block);
    Object.assign(inline, installed.inline);
  }
}

/** A match as plain data: the captures, the index and the named groups. */
function matchOf(regex, text) {
  regex.lastIndex = 0;
  const found = regex.exec(text);
  return found === null ? null : { captures: [...found], index: found.index, groups: found.groups };
}

// Pieces of Markdown that reach into every rule: block starts, interruptions, setext underlines,
// link syntax with escapes and parentheses, autolinks and their look-behinds, line terminators.
const PIECES = [
  'a', 'word', ' ', '  ', '\t', '\n', '\n\n', '\r', '\u2028', '#', '# ', '## x', '=', '===', '-', '---', '- ', '* ',
  '+ ', '1. ', '2) ', '> ', '```', '~~~', '    ', '|', '| a |', '|---|', ':-:', '[', ']', '(', ')', '![', '](',
  '\\', '\\(', '<', '>', '<div>', '</div>', '<pre>', '<!--', '-->', '<?', '"', "'", '*', '_', '`', '~',
  'http://x.y', 'https://a.b/c', 'HTTP://', 'ftp://', 'www.', 'awww.x', '(www.x', 'x@y.z', 'mailto:a@b.c', 'xmpp:',
  '[a]: /u', '[a]: /u "t"', '[a]: <u v>', '&amp;', '***', '___', '<a href="x">', '</a>',
];
const markdownish = fc.array(fc.constantFrom(...PIECES), { maxLength: 24 }).map((pieces) => pieces.join(''));

describe('regular expression sources', () => {
  test('are read and written back unchanged, for every rule of marked', () => {
    for (const table of [original.block, original.inline]) {
      for (const rule of Object.values(table)) {
        if (!(rule instanceof RegExp)) continue;
        expect(writeSource(parseSource(rule.source))).toBe(rule.source);
      }
    }
  });

  test.each([
    ['(?:a|b)+c', '(?:a|b)(?:a|b)*c'],
    ['(?:a|b)+?c', '(?:a|b)(?:a|b)*?c'],
    ['(?:-[ \\t]*){3,}', '(?:-[ \\t]*)(?:-[ \\t]*)(?:-[ \\t]*)(?:-[ \\t]*)*'],
    ['(?:x){2,5}', '(?:x)(?:x)(?:x){0,3}'],
    ['(?:x){1,999}?', '(?:x)(?:x){0,998}?'],
    ['(?:x){3}', '(?:x){3}'],
    ['(?:x)*', '(?:x)*'],
    ['(a|b)+', '(a|b)+'],
    ['(?:(a)|b)+', '(?:(a)|b)+'],
    ['(?=a)+', '(?=a)+'],
    ['[(?:]+(?:\\)|[\\]])+', '[(?:]+(?:\\)|[\\]])(?:\\)|[\\]])*'],
    ['^(?:a(?:b|c)+)+$', '^(?:a(?:b|c)(?:b|c)*)(?:a(?:b|c)(?:b|c)*)*$'],
  ])('%s is rewritten as %s', (source, rewritten) => {
    expect(jitFriendlySource(source)).toBe(rewritten);
  });
});

describe('installLexerRules', () => {
  test('replaces the rules that need it, with stand-ins for those that walk a block', () => {
    expect(Object.keys(replaced)).toEqual(expect.arrayContaining([
      'block.lheading', 'block.lheadingAfterDef', 'block.paragraph', 'block.hr', 'block.html', 'block.table',
      'block.blockquote', 'inline.link', 'inline.text', 'inline.url',
    ]));
    // A stand-in answers exec itself; should marked change a rule's shape, it would fall back
    // to the rewritten rule and this would tell.
    for (const name of ['block.lheading', 'block.lheadingAfterDef', 'block.paragraph', 'inline.link', 'inline.text']) {
      expect(Object.hasOwn(Object.getPrototypeOf(replaced[name].replacement), 'exec'), name).toBe(true);
    }
  });

  test('every replaced rule matches exactly as marked\'s own', () => {
    const names = Object.keys(replaced);
    fc.assert(
      fc.property(fc.constantFrom(...names), markdownish, (name, text) => {
        const { original: rule, replacement } = replaced[name];
        expect(matchOf(replacement, text)).toEqual(matchOf(rule, text));
        expect(replacement.test(text)).toBe(rule.test(text));
      }),
      { seed: SEED, numRuns: 6000 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('lexing gives the same tokens as with marked\'s own rules', () => {
    fc.assert(
      fc.property(markdownish, (text) => {
        expect(lex(text, installed)).toBe(lex(text, original));
      }),
      { seed: SEED + 1, numRuns: 1500 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test.each([
    ['a setext heading after a long paragraph', `${'line of text\n'.repeat(300)}===\n\nafter`],
    ['a paragraph ended by each kind of interruption', 'p\n# h\np\n> q\np\n```\nc\n```\np\n- l\np\n<div>\np\n***\np'],
    ['a long link destination', `![image](data:image/png;base64,${'QUJD'.repeat(5000)} "title")`],
    ['links with escapes and parentheses', '[a](b\\)c) [d](e(f)g) [h](<i j>) [k](l "m") [n]( o )'],
    ['text around addresses', 'see https://x.org/a_b and www.y.org, awww.z or (www.q.org) and mail a@b.co'],
  ])('lexes %s as marked does', (_, text) => {
    expect(lex(text, installed)).toBe(lex(text, original));
  });
});
