import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { get } from 'svelte/store';
import { convertMarkdown } from '../../../ui/markdown/import.js';
import { documentStore } from '../../../ui/stores/document.js';

const ID = /^[0-9a-z]{9}$/;

/** [title, content] of each section. */
function outline(text) {
  return convertMarkdown(text).sections.map((s) => [s.title, s.content]);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 2, 5, 14, 7, 30));
  documentStore.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('sections', () => {
  test.each([
    ['', []],
    ['# Title\n\ntext\n### Sub\nmore', []],
    ['Intro\n## A\nx\n## B\ny', [['A', 'x'], ['B', 'y']]],
    ['## A\n### Sub\nprose with ## inside\n  ## indented\n####  deep', [['A', '### Sub\nprose with ## inside\n  ## indented\n####  deep']]],
    ['## A  \nbody', [['A  ', 'body']]],
    ['## Notes ##\nbody', [['Notes ##', 'body']]],
    ['##  spaced\nbody', [[' spaced', 'body']]],
    ['## \nbody', [['', 'body']]],
    ['##\nnot a heading', []],
    ['## A\nx\n## Last', [['A', 'x'], ['Last', '## Last']]],
    ['## A\n\n\n  body  \n\n', [['A', 'body']]],
    ['## A\n```\n## inside fence\n```', [['A', '```'], ['inside fence', '```']]],
  ])('%j gives %j', (text, expected) => {
    expect(outline(text)).toEqual(expected);
  });

  test('a line separator ends a line: a heading mark after it starts a section', () => {
    expect(outline('## A\u2028x\u2029## B\nbody')).toEqual([['A', '## A\u2028x'], ['B', 'body']]);
  });

  test('CRLF line ends import like line feeds', () => {
    expect(outline('Intro\r\n## A\r\nx\r\ny\r\n\r\n## B\r\nz\r\n')).toEqual([['A', 'x\r\ny'], ['B', 'z']]);
  });

  test('carriage returns alone: each piece keeps its whole text as the body', () => {
    expect(outline('## A\rx\r## B\ry')).toEqual([['A', '## A\rx'], ['B', '## B\ry']]);
  });

  test('each section has id, title, content, tags, timestamp in that order', () => {
    const doc = convertMarkdown('## A\nBody #Idea and #idea, #Other/x');
    expect(doc).toEqual({
      version: '1.0',
      sections: [{
        id: expect.stringMatching(ID),
        title: 'A',
        content: 'Body #Idea and #idea, #Other/x',
        tags: ['#idea', '#other/x'],
        timestamp: '05.03.2026 - 14:07',
      }],
    });
    expect(Object.keys(doc)).toEqual(['version', 'sections']);
    expect(Object.keys(doc.sections[0])).toEqual(['id', 'title', 'content', 'tags', 'timestamp']);
  });

  test('does not touch the document store', () => {
    documentStore.load({ sections: [{ id: 'x', content: '' }] }, 'keep.json');
    const before = documentStore.toJSON();
    convertMarkdown('## A\nx');
    expect(documentStore.toJSON()).toBe(before);
    expect(get(documentStore.filePath)).toBe('keep.json');
  });

  test('never fails, even on a value that is not text', () => {
    expect(convertMarkdown(undefined)).toEqual({ version: '1.0', sections: [] });
    expect(convertMarkdown(null)).toEqual({ version: '1.0', sections: [] });
  });
});

describe('markers', () => {
  test('start and end markers give the id and delimit the body', () => {
    const [section] = convertMarkdown(
      '## A\nBefore\n<!-- start-section-k3j9x2a1b -->\nBody #t\n<!-- end-section-k3j9x2a1b -->\nTrailing #gone',
    ).sections;
    expect(section.id).toBe('k3j9x2a1b');
    expect(section.content).toBe('Body #t');
    expect(section.tags).toEqual(['#t']);
  });

  test.each([
    ['<!--start-section-abc-->x<!--end-section-zz-->', 'abc', 'x'],
    ['<!--\n\t start-section-abc \n -->\n x \n<!--  end-section-abc\n-->', 'abc', 'x'],
  ])('white space around the marker words is allowed: %j', (body, id, content) => {
    const [section] = convertMarkdown(`## A\n${body}`).sections;
    expect([section.id, section.content]).toEqual([id, content]);
  });

  test.each([
    ['<!-- start-section-ABC -->\nx\n<!-- end-section-ABC -->'],
    ['<!-- start-section-a-b -->\nx\n<!-- end-section-a-b -->'],
    ['<!-- start-section- -->\nx'],
  ])('a marker id with capitals, hyphens or nothing is no marker: %j', (body) => {
    const [section] = convertMarkdown(`## A\n${body}`).sections;
    expect(section.id).toMatch(ID);
    expect(section.content).toBe(body);
  });

  test('a start marker without end marker gives its id and keeps the whole body', () => {
    const [section] = convertMarkdown('## A\n<!-- start-section-abc -->\nBody').sections;
    expect(section.id).toBe('abc');
    expect(section.content).toBe('<!-- start-section-abc -->\nBody');
  });

  test('an end marker alone changes nothing', () => {
    const [section] = convertMarkdown('## A\nBody\n<!-- end-section-abc -->').sections;
    expect(section.id).toMatch(ID);
    expect(section.content).toBe('Body\n<!-- end-section-abc -->');
  });

  test('an end marker before the start marker is ignored and the body kept', () => {
    const body = '<!-- end-section-abc -->\nBody text\n<!-- start-section-abc -->';
    const [section] = convertMarkdown(`## A\n${body}`).sections;
    expect(section.id).toBe('abc');
    expect(section.content).toBe(body);
  });

  test('an end marker after the start marker still counts when an earlier one stands before it', () => {
    const [section] = convertMarkdown(
      '## A\n<!-- end-section-old -->\n<!-- start-section-abc -->\nBody\n<!-- end-section-abc -->',
    ).sections;
    expect([section.id, section.content]).toEqual(['abc', 'Body']);
  });

  test('imported twice: marker ids stay, the others are new each time', () => {
    const text = '## A\n<!-- start-section-fixed1 -->\nx\n<!-- end-section-fixed1 -->\n## B\ny';
    const first = convertMarkdown(text).sections.map((s) => s.id);
    const second = convertMarkdown(text).sections.map((s) => s.id);
    expect(first[0]).toBe('fixed1');
    expect(second[0]).toBe('fixed1');
    expect(first[1]).toMatch(ID);
    expect(second[1]).not.toBe(first[1]);
  });

  test('a repeated marker id gives the later section a fresh unique id', () => {
    const text = '## A\n<!-- start-section-same -->\nx\n<!-- end-section-same -->\n' +
      '## B\n<!-- start-section-same -->\ny\n<!-- end-section-same -->\n## C\nz';
    const ids = convertMarkdown(text).sections.map((s) => s.id);
    expect(ids[0]).toBe('same');
    expect(ids[1]).toMatch(ID);
    expect(new Set(ids).size).toBe(3);
  });
});
