// Opening random and hostile file texts: the store either takes the text (a note document, or
// Markdown imported as one) or refuses it (with its "Not a note document" error, or as a damaged
// document) and keeps the open document. Either way it is never left stuck: derived lists compute, edits work, and what it
// writes opens again to the same document.
import { describe, test, expect, beforeEach } from 'vitest';
import { get } from 'svelte/store';
// Tests live outside the page project, so its packages are reached by path.
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { documentStore, sorted, filtered } from '../../../ui/stores/document.js';
import { convertMarkdown } from '../../../ui/markdown/import.js';
import { DamagedDocumentError } from '../../../ui/stores/damagedDocument.js';
import { SEED, PROPERTY_TIMEOUT_MS, hostileMarkdown, anyText } from './hostile.js';

const { filePath, undoStack, filterText, sortAscending } = documentStore;

beforeEach(() => {
  documentStore.reset();
  filterText.set('');
  sortAscending.set(false);
});

const jsonKey = fc.oneof(
  fc.constantFrom('version', 'sections', 'id', 'title', 'content', 'tags', 'timestamp', '__proto__', 'constructor',
    'toString', 'length', '0', '4294967294', '4294967295', ''),
  fc.string({ maxLength: 6 }),
);
const timestamp = fc.oneof(
  fc.constantFrom('05.03.2026 - 14:07', '31.12.1969 - 23:59', '99.99.9999 - 99:99', '1.1.1 - 1:1', ' - ',
    '2026-03-05T14:07:00Z', '2026-13-45T99:99', 'T', '00.00.0000 - 00:00', '1e309.1.1 - 0:0'),
  fc.string({ maxLength: 20 }),
  fc.jsonValue({ maxDepth: 1 }),
);
const sectionValue = fc.oneof(
  { weight: 5, arbitrary: fc.record({
    id: fc.oneof(fc.string({ maxLength: 4 }), fc.constantFrom('a', 'a', '', 'constructor', '__proto__'), fc.jsonValue({ maxDepth: 1 })),
    title: fc.oneof(fc.string({ maxLength: 20 }), fc.jsonValue({ maxDepth: 1 })),
    content: fc.oneof(hostileMarkdown, fc.jsonValue({ maxDepth: 2 })),
    tags: fc.oneof(fc.array(fc.oneof(fc.string({ maxLength: 8 }), fc.jsonValue({ maxDepth: 1 })), { maxLength: 4 }), fc.jsonValue({ maxDepth: 1 })),
    timestamp,
  }, { requiredKeys: [] }) },
  { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) },
  { weight: 1, arbitrary: fc.dictionary(jsonKey, fc.jsonValue({ maxDepth: 2 }), { maxKeys: 4 }) },
);
const documentValue = fc.oneof(
  { weight: 5, arbitrary: fc.record({
    version: fc.oneof(fc.constant('1.0'), fc.jsonValue({ maxDepth: 1 })),
    sections: fc.oneof({ weight: 5, arbitrary: fc.array(sectionValue, { maxLength: 8 }) }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) }),
  }, { requiredKeys: [] }) },
  { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 3 }) },
  { weight: 1, arbitrary: fc.dictionary(jsonKey, fc.jsonValue({ maxDepth: 2 }), { maxKeys: 4 }) },
);

// What a file may hold: JSON documents (some with a byte-order mark or odd spacing), JSON-like
// text that does not parse, Markdown, and anything else.
const fileText = fc.oneof(
  { weight: 4, arbitrary: documentValue.map((value) => JSON.stringify(value)) },
  { weight: 1, arbitrary: documentValue.map((value) => `\uFEFF${JSON.stringify(value, null, 2)}\r\n`) },
  { weight: 1, arbitrary: documentValue.map((value) => JSON.stringify(value).slice(0, -1)) },
  { weight: 2, arbitrary: hostileMarkdown },
  { weight: 2, arbitrary: anyText },
  { weight: 1, arbitrary: fc.constantFrom('', ' ', 'null', 'true', '0', '[]', '{}', '"x"', '{"sections":5}',
    '{"sections":{"length":4294967295}}', '{"sections":[null]}', '{"__proto__":{"sections":[1]}}',
    '[' .repeat(5000) + ']'.repeat(5000), '{"sections":[{"content":5}]}', '\uFEFF', '\uFEFF\uFEFF{}') },
);

function isRefusal(error) {
  return (error instanceof TypeError && error.message.startsWith('Not a note document')) ||
    error instanceof DamagedDocumentError;
}

/** Everything a view does with the store after a document opened: none of it may throw. */
function expectResponsive() {
  const doc = get(documentStore);
  expect(doc).toBeTypeOf('object');
  expect(Array.isArray(doc.sections)).toBe(true);
  const ids = doc.sections.map((section) => section.id);
  expect(ids.every((id) => typeof id === 'string' && id !== '')).toBe(true);
  expect(new Set(ids).size).toBe(ids.length);
  expect(get(sorted).length).toBe(doc.sections.length);
  filterText.set('#');
  get(filtered);
  filterText.set('');
  sortAscending.set(true);
  expect(get(sorted).length).toBe(doc.sections.length);
  sortAscending.set(false);

  const added = documentStore.addSection('', '## probe #probe');
  documentStore.updateSection(added.id, 'probe', 'changed #again', ['#x']);
  documentStore.deleteSection(added.id);
  documentStore.undoDelete();
  expect(get(documentStore).sections.at(-1).id).toBe(added.id);
  documentStore.deleteSection(added.id);
}

describe('loadContent with random and hostile file texts', () => {
  test('takes the text or refuses it plainly; the store is never stuck', () => {
    fc.assert(
      fc.property(fileText, (text) => {
        documentStore.loadContent('{"version":"1.0","sections":[{"id":"keep","content":"kept"}]}', '/before.json');
        const before = documentStore.toJSON();
        try {
          documentStore.loadContent(text, '/file.json');
        } catch (error) {
          if (!isRefusal(error)) throw error;
          // A refused file leaves the open document, its path and its undo list as they were.
          expect(documentStore.toJSON()).toBe(before);
          expect(get(filePath)).toBe('/before.json');
        }
        expect(get(undoStack)).toEqual([]);
        expectResponsive();
      }),
      { seed: SEED, numRuns: 1000 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('what the store writes opens again to the same document', () => {
    fc.assert(
      fc.property(fileText, (text) => {
        try {
          documentStore.loadContent(text, '/file.json');
        } catch (error) {
          if (!isRefusal(error)) throw error;
          return;
        }
        const written = documentStore.toJSON();
        documentStore.loadContent(written, '/file.json');
        expect(documentStore.toJSON()).toBe(written);
        expect(get(filePath)).toBe('/file.json');
      }),
      { seed: SEED + 1, numRuns: 1000 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('load takes parsed values the same way', () => {
    fc.assert(
      fc.property(documentValue, (value) => {
        try {
          documentStore.load(structuredClone(value), '/v.json');
        } catch (error) {
          // A text is read as JSON first, so it may also fail as JSON.
          if (!isRefusal(error) && !(typeof value === 'string' && error instanceof SyntaxError)) throw error;
        }
        expectResponsive();
      }),
      { seed: SEED + 2, numRuns: 1000 },
    );
  }, PROPERTY_TIMEOUT_MS);
});

// The file's JSON value is the document: a text value is refused, never decoded a second time.
describe('a file whose JSON value is a text', () => {
  test('is refused, not decoded a second time', () => {
    documentStore.loadContent('{"sections":[{"id":"keep","content":"kept"}]}', '/before.json');
    const inner = JSON.stringify({ version: '1.0', sections: [{ id: 'inner', content: 'x' }] });
    expect(() => documentStore.loadContent(JSON.stringify(inner), '/file.json')).toThrow(/^Not a note document/);
    expect(get(documentStore).sections[0].id).toBe('keep');
  });

  test('that is no JSON is refused with the plain refusal', () => {
    expect(() => documentStore.loadContent('"x"', '/file.json')).toThrow(/^Not a note document/);
  });
});

// Both are empty values: the section gets the tags [] and the file opens.
describe('a section whose content is false or 0', () => {
  test.each(['{"sections":[{"content":false}]}', '{"sections":[{"content":0}]}'])('opens with no tags: %s', (text) => {
    documentStore.loadContent(text, '/file.json');
    expect(get(documentStore).sections[0].tags).toEqual([]);
  });
});

describe('convertMarkdown with random and hostile Markdown', () => {
  test('never throws, makes a note document the store opens', () => {
    fc.assert(
      fc.property(fc.oneof(hostileMarkdown, anyText, fc.jsonValue({ maxDepth: 1 })), (text) => {
        const doc = convertMarkdown(text);
        expect(doc.version).toBe('1.0');
        expect(Array.isArray(doc.sections)).toBe(true);
        for (const section of doc.sections) {
          expect(typeof section.title).toBe('string');
          expect(typeof section.content).toBe('string');
        }
        documentStore.load(doc, '');
        expectResponsive();
      }),
      { seed: SEED + 3, numRuns: 400 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('every line that starts a level-2 heading becomes one note, whatever surrounds it', () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.string({ maxLength: 10 }).filter((t) => !/[\n\r\u2028\u2029]/.test(t)), hostileMarkdown), { maxLength: 6 }),
        (notes) => {
          const text = notes.map(([title, body]) => `## ${title}\n${body.replace(/(^|[\n\r\u2028\u2029])## /g, '$1')}`).join('\n');
          expect(convertMarkdown(text).sections.map((s) => s.title)).toEqual(notes.map(([title]) => title));
        }),
      { seed: SEED + 4, numRuns: 200 },
    );
  }, PROPERTY_TIMEOUT_MS);
});
