import { describe, test, expect } from 'vitest';
// Tests live outside the page project, so its packages are reached by path.
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import {
  looksLikeJson,
  jsonFaultOffset,
  damagedDocumentError,
  DamagedDocumentError,
} from '../../../ui/stores/damagedDocument.js';

describe('looksLikeJson', () => {
  test.each([
    ['{"sections":[', true],
    ['[1, 2', true],
    [' \r\n\t {', true],
    ['\u00a0[', true],
    ['## A\n{', false],
    ['"x"', false],
    ['5', false],
    ['', false],
    ['   ', false],
  ])('%j: %s', (text, expected) => {
    expect(looksLikeJson(text)).toBe(expected);
  });
});

describe('jsonFaultOffset', () => {
  test.each([
    '{}', '[]', ' {"a": [1, -2.5e+3, 0, true, false, null, "x\\u00e9\\n\\"", {}]} \r\n', '"\u2028\u007f"',
    '[' .repeat(20000) + ']'.repeat(20000), '"\\ud800"', '0', '-0.0E-0',
  ])('valid JSON %#: -1', (text) => {
    expect(jsonFaultOffset(text)).toBe(-1);
  });

  test.each([
    ['', 0],
    ['{"sections": [', 14],
    ['{"a": 1', 7],
    ['{"a"', 4],
    ['{"a": "text', 11],
    ['{"a": tru', 9],
    ['{"a": trUe}', 8],
    ['{"a": 01}', 7],
    ['{"a": 1.}', 8],
    ['{"a": 1e}', 8],
    ['{"a": -}', 7],
    ['{"a": "\\x"}', 8],
    ['{"a": "\\u12G4"}', 11],
    ['{"a": "tab\there"}', 10],
    ['{"a": 1,}', 8],
    ['[1,]', 3],
    ['[1 2]', 3],
    ['{a: 1}', 1],
    ['{"a" 1}', 5],
    ['{"a": 1}}', 8],
    ['{"a": 1} x', 9],
    ['[}', 1],
    ['{"a": [1}', 8],
    ["{'a': 1}", 1],
    ['{"a": NaN}', 6],
    ['\uFEFF{}', 0],
  ])('%j breaks at %i', (text, offset) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    expect(jsonFaultOffset(text)).toBe(offset);
  });

  test('agrees with JSON.parse on JSON texts cut short or with a character put in', () => {
    const damaged = fc
      .tuple(fc.jsonValue({ maxDepth: 3 }), fc.boolean(), fc.nat(), fc.nat(), fc.string({ maxLength: 2 }))
      .map(([value, pretty, cut, at, inserted]) => {
        const text = JSON.stringify(value, null, pretty ? 2 : 0) ?? 'null';
        const cutAt = cut % (text.length + 1);
        const insertAt = at % (text.length + 1);
        return [text.slice(0, cutAt), text.slice(0, insertAt) + inserted + text.slice(insertAt)];
      });
    fc.assert(
      fc.property(damaged, (texts) => {
        for (const text of texts) {
          let parses = true;
          try {
            JSON.parse(text);
          } catch {
            parses = false;
          }
          const offset = jsonFaultOffset(text);
          expect(offset < 0).toBe(parses);
          expect(offset).toBeLessThanOrEqual(text.length);
        }
      }),
      { seed: 20261213, numRuns: 2000 },
    );
  });
});

describe('damagedDocumentError', () => {
  test('names the file and the line and column where the text ends', () => {
    const text = '{\n  "version": "1.0",\r\n  "sections": [\r    {"id": "a"';
    const error = damagedDocumentError(text, '/home/me/notes.json', new SyntaxError('JSON Parse error: Unexpected EOF'));
    expect(error).toBeInstanceOf(DamagedDocumentError);
    expect(error.message).toBe(
      'The document /home/me/notes.json is damaged: not valid JSON at line 4, column 15 (the text ends too early). ' +
        'The file was not changed.',
    );
    expect([error.line, error.column, error.offset]).toEqual([4, 15, text.length]);
  });

  test('names the character found where the JSON breaks, escaped when it is invisible', () => {
    expect(damagedDocumentError('{"a": 1 "b"}', '/n.json').message).toMatch(/at line 1, column 9 \(unexpected "\\""\)/);
    expect(damagedDocumentError('[\u0000]', '/n.json').message).toMatch(/column 2 \(unexpected "\\u0000"\)/);
    expect(damagedDocumentError('[1,\n😀]', '/n.json').message).toMatch(/line 2, column 1 \(unexpected "😀"\)/);
  });
});
