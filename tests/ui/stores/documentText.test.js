import { describe, test, expect, vi } from 'vitest';
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { documentStore, prepareDocumentSoon } from '../../../ui/stores/document.js';
import { chunkText } from '../../../ui/api/textChunks.js';

// The document text is assembled from chunks of sections, the unchanged ones the same objects
// from save to save; whatever happens to the document, it must equal the plain two-space JSON layout.
const plain = (text) => JSON.stringify(JSON.parse(documentStore.toJSON()), null, 2);

const section = fc.record(
  {
    id: fc.stringMatching(/^[a-z0-9]{1,9}$/),
    title: fc.oneof(fc.string(), fc.constant(''), fc.integer()),
    content: fc.string({ unit: 'grapheme', maxLength: 60 }),
    tags: fc.array(fc.string({ maxLength: 8 }), { maxLength: 3 }),
    timestamp: fc.string({ maxLength: 20 }),
    extra: fc.jsonValue({ maxDepth: 2 }),
  },
  { requiredKeys: ['id', 'content'] },
);

const documentValue = fc.record({
  version: fc.oneof(fc.constant('1.0'), fc.string()),
  sections: fc.array(section, { maxLength: 8 }),
  '7': fc.jsonValue({ maxDepth: 1 }),
  foreign: fc.jsonValue({ maxDepth: 2 }),
}, { requiredKeys: ['sections'] });

describe('toJSON', () => {
  test('equals JSON.stringify(document, null, 2) after loads and every kind of change', () => {
    fc.assert(
      fc.property(documentValue, fc.array(fc.nat(), { maxLength: 6 }), (value, steps) => {
        const doc = JSON.parse(JSON.stringify(value));
        documentStore.load(doc, '/tmp/x.json');
        expect(documentStore.toJSON()).toBe(JSON.stringify(doc, null, 2));
        for (const step of steps) {
          const sections = doc.sections;
          const target = sections.length > 0 ? sections[step % sections.length] : null;
          switch (step % 4) {
            case 0:
              documentStore.addSection(`t${step}`, `body #tag${step}`, [`#g${step}`]);
              break;
            case 1:
              if (target) documentStore.updateSection(target.id, `new ${step}`, `changed "${step}"\n#x`, ['#y']);
              break;
            case 2:
              if (target) documentStore.deleteSection(target.id);
              break;
            default:
              documentStore.undoDelete();
          }
          expect(documentStore.toJSON()).toBe(JSON.stringify(doc, null, 2));
        }
      }),
      { numRuns: 150 },
    );
  });

  test('a large document keeps the layout through changes, whole and in chunks', () => {
    const doc = { version: '1.0', sections: [] };
    for (let i = 0; i < 3000; i += 1) {
      doc.sections.push({ id: `s${i}`, title: `Note ${i}`, content: `body ${i} "quoted"\n- item`, tags: [], timestamp: '' });
    }
    vi.useFakeTimers();
    try {
      documentStore.load(doc, '/tmp/large.json');
      // The chunks made while the page is idle after opening are the ones the first save uses.
      prepareDocumentSoon(JSON.stringify(doc, null, 2));
      vi.runAllTimers();
    } finally {
      vi.useRealTimers();
    }
    const check = () => {
      const chunks = documentStore.toJSONChunks();
      expect(chunks.length).toBeGreaterThan(3);
      expect(chunks.map(chunkText).join('')).toBe(JSON.stringify(doc, null, 2));
      expect(documentStore.toJSON()).toBe(JSON.stringify(doc, null, 2));
    };
    check();
    // Changes at the start, at the end and around the ends of chunks, which fall every so many sections.
    for (const index of [0, 1, 1023, 1024, 1025, 2047, 2048, 2990]) {
      documentStore.updateSection(doc.sections[index].id, 'edited', `changed ${index}`, ['#e']);
      check();
    }
    for (const index of [1023, 1023, 0, 2045]) {
      documentStore.deleteSection(doc.sections[index].id);
      check();
    }
    documentStore.undoDelete();
    documentStore.addSection('new', 'added #n', []);
    check();
    documentStore.toggleSort();
    check();
  });

  test('an empty document and one without sections keep the plain layout', () => {
    documentStore.reset();
    expect(documentStore.toJSON()).toBe('{\n  "version": "1.0",\n  "sections": []\n}');
    documentStore.load({ sections: [{ id: 'a', content: 'x', tags: [] }], note: 'sections' }, '');
    expect(documentStore.toJSON()).toBe(plain());
  });
});

/** A document of `count` plain notes. */
function notes(count) {
  const doc = { version: '1.0', sections: [] };
  for (let i = 0; i < count; i += 1) {
    doc.sections.push({ id: `n${i}`, title: `Note ${i}`, content: `body ${i}`, tags: [], timestamp: '' });
  }
  return doc;
}

describe('chunks from save to save', () => {
  // The transport names a chunk the program keeps by the object: one that did not change must be
  // the same object, and a change must make one new chunk only.
  test.each([
    ['a change to a note', (doc) => documentStore.updateSection(doc.sections[700].id, 'edited', 'new body', [])],
    ['a change to the note that ends a chunk', (doc) => {
      const ends = documentStore.toJSONChunks()[2].sections.at(-1);
      documentStore.updateSection(ends.id, 'edited', 'new body', []);
    }],
    ['a note added', () => documentStore.addSection('added', 'new body', [])],
    ['a note deleted', (doc) => documentStore.deleteSection(doc.sections[300].id)],
    ['the note that ends a chunk deleted', () => {
      documentStore.deleteSection(documentStore.toJSONChunks()[1].sections.at(-1).id);
    }],
    ['a deleted note back', () => documentStore.undoDelete(), (doc) => documentStore.deleteSection(doc.sections[5].id)],
  ])('%s makes one new chunk', (_, change, setup = () => {}) => {
    const doc = notes(1500);
    documentStore.load(doc, '/tmp/notes.json');
    setup(doc);
    const chunks = documentStore.toJSONChunks();
    change(doc);
    const after = documentStore.toJSONChunks();
    const objects = (list) => list.filter((chunk) => typeof chunk !== 'string');
    expect(objects(after).filter((chunk) => !chunks.includes(chunk))).toHaveLength(1);
    expect(after.map(chunkText).join('')).toBe(JSON.stringify(doc, null, 2));
  });

  test('nothing changed, nothing new; a chunk stands for the text it was made with, whatever comes after', () => {
    // A "__proto__" member read from a file is a member like any other.
    const doc = JSON.parse(JSON.stringify(notes(600)).replace('"id":"n0"', '"id":"n0","__proto__":{"x":1}'));
    expect(Object.keys(doc.sections[0])).toContain('__proto__');
    documentStore.load(doc, '/tmp/notes.json');
    const before = documentStore.toJSONChunks();
    const textBefore = JSON.stringify(doc, null, 2);
    expect(documentStore.toJSONChunks()).toEqual(before);
    expect(documentStore.toJSONChunks().every((chunk, i) => chunk === before[i])).toBe(true);
    documentStore.updateSection(doc.sections[0].id, 'edited', 'new body', ['#t']);
    documentStore.deleteSection(doc.sections[1].id);
    expect(before.map(chunkText).join('')).toBe(textBefore);
  });
});

describe('texts of chunks', () => {
  // How many chunk texts a save makes (each is one JSON.stringify of a list of its sections).
  const textsMade = () => {
    const stringify = vi.spyOn(JSON, 'stringify');
    try {
      documentStore.toJSON();
      return stringify.mock.calls.filter(([value]) => Array.isArray(value)).length;
    } finally {
      stringify.mockRestore();
    }
  };

  test('a short document, sent whole at every save, keeps them; a long one makes those it needs each time', () => {
    const short = notes(1000);
    documentStore.load(short, '/tmp/short.json');
    textsMade();
    textsMade();
    expect(textsMade()).toBe(0);
    documentStore.updateSection(short.sections[10].id, 'edited', 'new body', []);
    expect(textsMade()).toBe(1);
    expect(documentStore.toJSON()).toBe(JSON.stringify(short, null, 2));
    // Grown long: the texts are let go.
    documentStore.addSection('large', 'y'.repeat(3 << 20), []);
    textsMade();
    textsMade();
    expect(textsMade()).toBe(documentStore.toJSONChunks().filter((chunk) => typeof chunk !== 'string').length);

    // Opened from its text and prepared, a short document's first save makes the changed chunk only.
    const opened = JSON.stringify(notes(1000), null, 2);
    documentStore.loadContent(opened, '/tmp/opened.json');
    vi.useFakeTimers();
    try {
      prepareDocumentSoon(opened);
      vi.runAllTimers();
    } finally {
      vi.useRealTimers();
    }
    documentStore.updateSection('n10', 'edited', 'new body', []);
    expect(textsMade()).toBe(1);

    const long = notes(3000);
    for (const section of long.sections) section.content = 'x'.repeat(800);
    documentStore.load(long, '/tmp/long.json');
    textsMade();
    const chunks = documentStore.toJSONChunks().filter((chunk) => typeof chunk !== 'string').length;
    expect(textsMade()).toBe(chunks);
    expect(documentStore.toJSON().length).toBeGreaterThan(2 * (1 << 20));
  });
});

describe('prepareDocumentSoon', () => {
  const prepared = (openedText) => {
    const whenPrepared = vi.fn();
    vi.useFakeTimers();
    try {
      prepareDocumentSoon(openedText, whenPrepared);
      vi.runAllTimers();
    } finally {
      vi.useRealTimers();
    }
    expect(whenPrepared).toHaveBeenCalledOnce();
    return whenPrepared.mock.calls[0][0];
  };

  test('finds the chunks of the saved text that are, from its start, the text the document was opened from', () => {
    const doc = notes(800);
    const text = JSON.stringify(doc, null, 2);
    documentStore.load(JSON.parse(text), '/tmp/notes.json');
    const all = prepared(text);
    expect(all.map(({ chunk }) => chunk)).toEqual(documentStore.toJSONChunks());
    expect(all.every(({ chunk, start, end }) => text.slice(start, end) === chunkText(chunk))).toBe(true);
    expect(all.at(-1).end).toBe(text.length);

    // Written by another program: the same notes, a note in the third chunk laid out otherwise.
    const other = text.replace('"body 600"', String.raw`"body\u0020600"`);
    const some = prepared(other);
    expect(some.map(({ chunk }) => chunk)).toEqual(documentStore.toJSONChunks().slice(0, some.length));
    expect(some.length).toBeGreaterThan(1);
    expect(some.at(-1).end).toBeLessThan(other.indexOf(String.raw`body\u0020600`));
    expect(prepared(JSON.stringify(doc))).toEqual([]);
  });

  test('a document replaced meanwhile is not handed on', () => {
    documentStore.load(notes(50), '/tmp/notes.json');
    const whenPrepared = vi.fn();
    vi.useFakeTimers();
    try {
      prepareDocumentSoon(documentStore.toJSON(), whenPrepared);
      documentStore.reset();
      vi.runAllTimers();
    } finally {
      vi.useRealTimers();
    }
    expect(whenPrepared).not.toHaveBeenCalled();
  });
});
