import { describe, test, expect, vi } from 'vitest';
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { documentStore, prepareDocumentSoon } from '../../../ui/stores/document.js';

// The document text is assembled from per-section texts that are kept between saves;
// whatever happens to the document, it must equal the plain two-space JSON layout.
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
      // The texts kept ahead of the first save while the page is idle are the ones it uses.
      prepareDocumentSoon();
      vi.runAllTimers();
    } finally {
      vi.useRealTimers();
    }
    const check = () => {
      const chunks = documentStore.toJSONChunks();
      expect(chunks.length).toBeGreaterThan(3);
      expect(chunks.join('')).toBe(JSON.stringify(doc, null, 2));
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
