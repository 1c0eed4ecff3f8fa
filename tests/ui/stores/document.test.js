import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  documentStore,
  sorted,
  filtered,
  generateId,
  prepareDocumentSoon,
} from '../../../ui/stores/document.js';
import { extractTags } from '../../../ui/stores/sectionFields.js';
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { formatTimestamp, parseTimestamp } from '../../../ui/stores/timestamps.js';
import { matchesSearch } from '../../../ui/stores/searchIndex.js';

const { filePath, undoStack, sortAscending, filterText } = documentStore;

function currentDoc() {
  return get(documentStore);
}

beforeEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  documentStore.reset();
  sortAscending.set(false);
  filterText.set('');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('generateId', () => {
  test('a new id has nine characters, each a digit or a lower-case letter', () => {
    // A fraction whose shortest base-36 form is short gives a shorter id, so
    // only nearly every id has all nine.
    const ids = Array.from({ length: 200 }, () => generateId());
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]{1,9}$/);
    expect(ids.filter((id) => id.length === 9).length).toBeGreaterThan(180);
  });

  test('is the first nine base-36 digits of the random fraction', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    // 0.5 in base 36 is 0.i
    expect(generateId()).toBe('i');
  });

  test('never returns an empty id', () => {
    const random = vi.spyOn(Math, 'random').mockReturnValueOnce(0).mockReturnValueOnce(0.25);
    expect(generateId()).toBe((0.25).toString(36).substring(2, 11));
    expect(random).toHaveBeenCalledTimes(2);
  });

  test('never returns an id that the open document already uses', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    documentStore.load({ sections: [{ id: 'i', content: '' }] }, '');
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValueOnce(0.75);
    expect(generateId()).toBe((0.75).toString(36).substring(2, 11));
  });

  test('never returns the id of a deleted section that undo can bring back', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    documentStore.load({ sections: [{ id: 'i', content: '' }] }, '');
    documentStore.deleteSection('i');
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValueOnce(0.75);
    expect(documentStore.addSection('t', '').id).toBe('r');
  });

  test('avoids the ids of a given set', () => {
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValueOnce(0.75);
    expect(generateId(new Set(['i']))).toBe('r');
  });
});

describe('formatTimestamp and parseTimestamp', () => {
  test('writes day, month, year, hour and minute in local time', () => {
    expect(formatTimestamp(new Date(2026, 2, 5, 14, 7, 59))).toBe('05.03.2026 - 14:07');
    expect(formatTimestamp(new Date(2026, 11, 31, 0, 0))).toBe('31.12.2026 - 00:00');
  });

  test('writes the present moment without argument', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 2, 3, 4));
    expect(formatTimestamp()).toBe('02.01.2026 - 03:04');
  });

  const local = (...parts) => new Date(...parts).getTime();
  test.each([
    ['05.03.2026 - 14:07', local(2026, 2, 5, 14, 7)],
    ['05.03.2026 - 14:07:59', local(2026, 2, 5, 14, 7)],
    ['05.03.2026.99 - 14:07 - extra', local(2026, 2, 5, 14, 7)],
    ['32.01.2026 - 10:00', local(2026, 1, 1, 10, 0)],
    ['05.03.2026 - 14:60', local(2026, 2, 5, 15, 0)],
    ['01.01.0050 - 00:00', new Date('0050-01-01T00:00:00').getTime()],
    ['', 0],
    [undefined, 0],
    ['05.03.2026', 0],
    [' - 14:07', 0],
    ['05.03.2026 - ', 0],
    ['2026-03-05T14:07:00.000Z', Date.UTC(2026, 2, 5, 14, 7)],
    ['2026-03-05T14:07:00+02:00', Date.UTC(2026, 2, 5, 12, 7)],
    ['2026-03-05T14:07:00+0200', Date.UTC(2026, 2, 5, 12, 7)],
    ['2026-03-05T14:07-0530', Date.UTC(2026, 2, 5, 19, 37)],
    ['2026-03-05T14:07:00.5+02', Date.UTC(2026, 2, 5, 12, 7, 0, 500)],
    ['2026-03-05T14:07', local(2026, 2, 5, 14, 7)],
  ])('%j reads as %d', (text, expected) => {
    expect(parseTimestamp(text).getTime()).toBe(expected);
  });

  test.each([
    ['05.03 - 14:07'],
    ['05.03.2026 - 14'],
    ['aa.03.2026 - 14:07'],
    ['05.03.2026 - 14:x7'],
    ['05..2026 - 14:07'],
    ['Tuesday'],
    ['2026-13-45T99:99'],
    ['2026-03-05T14:07+02:'],
    ['2026-03-05T14:07+2'],
  ])('%j is an invalid time', (text) => {
    expect(Number.isNaN(parseTimestamp(text).getTime())).toBe(true);
  });

  test('reads local times as Date does in zones whose clocks change, on every day of two years', () => {
    // A zone is set before the process reads its first time, so each runs in a process of its own.
    const module = pathToFileURL(resolve(__dirname, '../../../ui/stores/timestamps.js')).href;
    const script = `
      const { parseTimestamp } = await import(${JSON.stringify(module)});
      const pad = (n) => String(n).padStart(2, '0');
      const wrong = [];
      for (let t = Date.UTC(2023, 0, 1); t < Date.UTC(2025, 0, 1); t += 86400000) {
        const d = new Date(t);
        const [y, mo, day] = [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate()];
        for (const [h, m] of [[0, 0], [0, 30], [1, 30], [2, 0], [2, 30], [2, 59], [3, 0], [12, 0], [23, 59]]) {
          const text = pad(day) + '.' + pad(mo) + '.' + y + ' - ' + pad(h) + ':' + pad(m);
          if (parseTimestamp(text).getTime() !== new Date(y, mo - 1, day, h, m).getTime()) wrong.push(text);
        }
      }
      console.log(JSON.stringify(wrong.slice(0, 5)));`;
    // Clocks changed at midnight, by half an hour, and at 2:45.
    for (const zone of ['Europe/Berlin', 'America/Santiago', 'Australia/Lord_Howe', 'Pacific/Chatham']) {
      const run = spawnSync(process.execPath, ['--input-type=module', '-e', script], {
        env: { ...process.env, TZ: zone },
        encoding: 'utf8',
      });
      expect(run.stderr).toBe('');
      expect([zone, JSON.parse(run.stdout)]).toEqual([zone, []]);
    }
  });

  test('round-trips the text that formatTimestamp writes', () => {
    const text = formatTimestamp(new Date(2031, 6, 9, 8, 5));
    expect(formatTimestamp(parseTimestamp(text))).toBe(text);
  });
});

describe('extractTags', () => {
  test.each([
    ['', []],
    [undefined, []],
    [null, []],
    ['no tags here', []],
    ['Plan #Project/Alpha, see #project/alpha and #idea.', ['#project/alpha', '#idea']],
    ['abc#def', ['#def']],
    ['see page#top', ['#top']],
    ['colour #FF8800;', ['#ff8800']],
    ['# Heading\n## Sub\n#', []],
    ['##a', ['#a']],
    ['#café', ['#caf']],
    ['#a/b/ next', ['#a/b/']],
    ['#/x //#1 #a//b', ['#/x', '#1', '#a//b']],
    ['#snake_case #2024', ['#snake_case', '#2024']],
    ['#Idea #idea #IDEA', ['#idea']],
  ])('%j gives %j', (text, tags) => {
    expect(extractTags(text)).toEqual(tags);
  });
});

describe('document text', () => {
  test('the initial document is four lines', () => {
    expect(documentStore.toJSON()).toBe('{\n  "version": "1.0",\n  "sections": []\n}');
  });

  test('is JSON.stringify with two-space indentation, no final line break', () => {
    documentStore.load({ version: '1.0', sections: [], extra: { a: [1, 2.5, true, null], s: '\u0001/é\ud800' } }, '');
    const text = documentStore.toJSON();
    expect(text).toBe(JSON.stringify(currentDoc(), null, 2));
    expect(text).toContain('"s": "\\u0001/é\\ud800"');
    expect(text.endsWith('}')).toBe(true);
  });

  test('a file with only sections is saved back with the version after sections', () => {
    documentStore.load('{"sections": []}', 'a.json');
    expect(documentStore.toJSON()).toBe('{\n  "sections": [],\n  "version": "1.0"\n}');
  });

  test('foreign keys of the document and of a section survive an edit', () => {
    documentStore.load(
      '{"app":{"x":1},"version":"2.0","sections":[{"id":"s1","extra":[1],"title":"T","content":"c","tags":[],"timestamp":""}]}',
      'a.json',
    );
    documentStore.updateSection('s1', 'New', 'body', []);
    const written = JSON.parse(documentStore.toJSON());
    expect(Object.keys(written)).toEqual(['app', 'version', 'sections']);
    expect(written.app).toEqual({ x: 1 });
    expect(written.version).toBe('2.0');
    expect(Object.keys(written.sections[0])).toEqual(['id', 'extra', 'title', 'content', 'tags', 'timestamp']);
    expect(written.sections[0].extra).toEqual([1]);
  });

  test.each([
    ['{"__proto__":{"x":1},"version":"1.0","sections":[{"id":"a","content":""}]}'],
    ['{"version":"1.0","__proto__":5,"sections":[{"id":"a","__proto__":[1],"content":""}]}'],
  ])('a "__proto__" key of the file is written back like any other key: %s', (text) => {
    documentStore.load(text, '');
    const written = documentStore.toJSON();
    expect(written).toBe(JSON.stringify(currentDoc(), null, 2));
    expect(written).toContain('"__proto__": ');
  });

  test('canonical array-index keys come first, as in every object the page holds', () => {
    documentStore.load('{"b":1,"10":2,"2":3,"version":"1.0","sections":[]}', '');
    expect(Object.keys(JSON.parse(documentStore.toJSON()))).toEqual(['2', '10', 'b', 'version', 'sections']);
  });
});

describe('load', () => {
  test('keeps the passed object, fills in version, sections and tags', () => {
    const value = { sections: [{ id: 'a', content: 'x #T' }, { id: 'b', tags: null, content: '#q', title: 't' }] };
    documentStore.load(value, 'f.json');
    expect(currentDoc()).toBe(value);
    expect(value.version).toBe('1.0');
    expect(value.sections[0].tags).toEqual(['#t']);
    expect(Object.keys(value.sections[0])).toEqual(['id', 'content', 'tags']);
    expect(Object.keys(value.sections[1])).toEqual(['id', 'tags', 'content', 'title']);
    expect(value.sections[1].tags).toEqual(['#q']);
    expect(get(filePath)).toBe('f.json');
  });

  test('present tags stay as they are, even empty, unfolded and repeated', () => {
    documentStore.load({ sections: [{ id: 'a', content: '#x', tags: [] }, { id: 'b', content: '#y', tags: ['#B', '#B'] }] });
    expect(currentDoc().sections.map((s) => s.tags)).toEqual([[], ['#B', '#B']]);
    expect(get(filePath)).toBe('');
  });

  test.each([[0], [false], [null], ['']])('untagged content %j counts as empty and gives no tags', (content) => {
    documentStore.load({ sections: [{ id: 'a', content }] }, '');
    expect(currentDoc().sections[0]).toEqual({ id: 'a', content, tags: [] });
  });

  test('empty sections become a new array; a version that is present stays', () => {
    documentStore.load({ version: 3, sections: 0 }, null);
    expect(currentDoc()).toEqual({ version: 3, sections: [] });
  });

  test('empties the undo stack', () => {
    documentStore.addSection('t', 'c');
    documentStore.deleteSection(currentDoc().sections[0].id);
    expect(get(undoStack)).toHaveLength(1);
    documentStore.load({ sections: [] }, '');
    expect(get(undoStack)).toEqual([]);
  });

  test('a leading byte-order mark is dropped before the text is read as JSON', () => {
    documentStore.load('\uFEFF{"version":"1.0","sections":[{"id":"a","content":"x"}]}', 'bom.json');
    expect(currentDoc().sections[0].id).toBe('a');
    expect(get(filePath)).toBe('bom.json');
  });

  test.each([
    ['not JSON', 'not json {'],
    ['a top-level array', '[]'],
    ['a number', '5'],
    ['a text', '"{\\"sections\\":[]}"'],
    ['null', 'null'],
    ['true', 'true'],
    ['sections that are an object', '{"sections":{"a":1}}'],
    ['sections that are a text', '{"sections":"x"}'],
    ['a section that is a number', '{"sections":[{"id":"a"},5]}'],
    ['a section that is null', '{"sections":[null]}'],
    ['a section that is an array', '{"sections":[[]]}'],
    ['untagged content that is not text', '{"sections":[{"id":"a","content":5}]}'],
  ])('refuses %s and keeps the open document, its path and undo stack', (_, text) => {
    documentStore.load({ sections: [{ id: 'keep', content: 'x' }, { id: 'gone', content: 'y' }] }, 'old.json');
    documentStore.deleteSection('gone');
    const before = currentDoc();
    const beforeText = documentStore.toJSON();
    const stack = get(undoStack);
    expect(() => documentStore.load(text, 'new.json')).toThrow();
    expect(currentDoc()).toBe(before);
    expect(documentStore.toJSON()).toBe(beforeText);
    expect(get(filePath)).toBe('old.json');
    expect(get(undoStack)).toBe(stack);
    expect(stack).toHaveLength(1);
  });

  test('sections whose id is missing, not a text or repeated get fresh unique ids', () => {
    documentStore.load({
      sections: [
        { id: 'dup', content: '' },
        { content: '' },
        { id: 7, content: '' },
        { id: 'dup', content: '' },
        { id: '', content: '' },
        { id: null, content: '' },
        { id: 'keep', content: '' },
      ],
    }, '');
    const ids = currentDoc().sections.map((s) => s.id);
    expect(ids[0]).toBe('dup');
    expect(ids[6]).toBe('keep');
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids.slice(1, 6)) expect(id).toMatch(/^[0-9a-z]+$/);
  });

  test('a fresh id never takes an id that a later section carries', () => {
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValueOnce(0.75);
    documentStore.load({ sections: [{ content: '' }, { id: 'i', content: '' }] }, '');
    expect(currentDoc().sections.map((s) => s.id)).toEqual(['r', 'i']);
  });
});

describe('loadContent', () => {
  test('loads a JSON document with its path', () => {
    documentStore.loadContent('{"version":"1.0","sections":[{"id":"a","content":"#x"}]}', 'n.json');
    expect(currentDoc().sections[0].tags).toEqual(['#x']);
    expect(get(filePath)).toBe('n.json');
  });

  test('a JSON document with a byte-order mark loads as JSON, not as Markdown', () => {
    documentStore.loadContent('\uFEFF{"version":"1.0","sections":[{"id":"a","content":"x"}]}', 'n.json');
    expect(currentDoc().sections.map((s) => s.id)).toEqual(['a']);
    expect(get(filePath)).toBe('n.json');
  });

  test('text that is not JSON is imported as Markdown and loaded untitled', () => {
    documentStore.load({ sections: [] }, 'old.json');
    documentStore.loadContent('Intro\n## A\nbody #t', 'notes.md');
    expect(currentDoc().sections.map((s) => [s.title, s.content, s.tags])).toEqual([['A', 'body #t', ['#t']]]);
    expect(get(filePath)).toBe('');
  });

  test.each([
    ['a JSON text holding a document', JSON.stringify(JSON.stringify({ sections: [{ id: 'inner', content: '' }] }))],
    ['a JSON text that is no JSON itself', '"x"'],
  ])('a file whose JSON value is %s is refused, not read a second time', (_, text) => {
    documentStore.load({ sections: [{ id: 'keep', content: '' }] }, 'old.json');
    expect(() => documentStore.loadContent(text, 'x.json')).toThrow(/^Not a note document/);
    expect(currentDoc().sections.map((s) => s.id)).toEqual(['keep']);
    expect(get(filePath)).toBe('old.json');
  });

  test.each([
    ['cut short', '{\n  "version": "1.0",\n  "sections": [\n    {"id": "a", "content": "x"},\n    {"id": "b", "con',
      'line 5, column 21 (the text ends too early)'],
    ['with a byte-order mark, counted without it', '\uFEFF\n[{"sections": []}}', 'line 2, column 18 (unexpected "}")'],
    ['after blank lines', '\r\n\t  {"sections": [] "version": "1.0"}', 'line 2, column 20 (unexpected "\\"")'],
  ])('text that starts like JSON and does not parse (%s) is refused as damaged; the open document stays', (_, text, at) => {
    documentStore.load({ sections: [{ id: 'keep', content: '' }] }, 'old.json');
    const before = currentDoc();
    expect(() => documentStore.loadContent(text, '/docs/notes.json')).toThrow(
      `The document /docs/notes.json is damaged: not valid JSON at ${at}. The file was not changed.`,
    );
    expect(currentDoc()).toBe(before);
    expect(currentDoc().sections.map((s) => s.id)).toEqual(['keep']);
    expect(get(filePath)).toBe('old.json');
  });

  test('text that starts otherwise still goes to the Markdown import, even with JSON further on', () => {
    documentStore.loadContent('Intro {"sections": [\n## A\n[link](x) body', 'notes.md');
    expect(currentDoc().sections.map((s) => s.title)).toEqual(['A']);
    expect(get(filePath)).toBe('');
  });

  test('a Markdown file with a byte-order mark keeps the note of its first line', () => {
    documentStore.loadContent('\uFEFF## A\r\na\r\n## B\r\nb', 'notes.md');
    expect(currentDoc().sections.map((s) => [s.title, s.content])).toEqual([['A', 'a'], ['B', 'b']]);
    expect(get(filePath)).toBe('');
  });

  test.each([['[]'], ['5'], ['{"sections":{}}'], ['{"sections":[1]}']])(
    'JSON that is no note document (%s) is refused and the open document stays',
    (text) => {
      documentStore.load({ sections: [{ id: 'keep', content: '' }] }, 'old.json');
      const before = currentDoc();
      expect(() => documentStore.loadContent(text, 'x.json')).toThrow(/Not a note document/);
      expect(currentDoc()).toBe(before);
      expect(get(filePath)).toBe('old.json');
    },
  );
});

describe('operations', () => {
  test('reset gives a new empty untitled document', () => {
    documentStore.load({ sections: [{ id: 'a', content: '' }] }, 'p.json');
    const before = currentDoc();
    documentStore.reset();
    expect(currentDoc()).not.toBe(before);
    expect(currentDoc()).toEqual({ version: '1.0', sections: [] });
    expect(get(filePath)).toBe('');
  });

  test('addSection with an empty title uses the timestamp; given tags come first', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 5, 14, 7, 30));
    const section = documentStore.addSection('', 'about #Work and #work', ['#work']);
    expect(section).toEqual({
      id: expect.stringMatching(/^[0-9a-z]{9}$/),
      title: '05.03.2026 - 14:07',
      content: 'about #Work and #work',
      tags: ['#work'],
      timestamp: '05.03.2026 - 14:07',
    });
    expect(Object.keys(section)).toEqual(['id', 'title', 'content', 'tags', 'timestamp']);
    expect(currentDoc().sections.at(-1)).toBe(section);
  });

  test.each([
    [['#b'], 'mentions #b and then #a', ['#b', '#a']],
    [undefined, '#x', ['#x']],
    [['#Work'], '#work', ['#Work', '#work']],
  ])('addSection merges tags %j with the content %j', (given, content, tags) => {
    expect(documentStore.addSection('t', content, given).tags).toEqual(tags);
  });

  test('a title of blanks is kept', () => {
    expect(documentStore.addSection('  ', 'c').title).toBe('  ');
  });

  test('notifies subscribers with the same document object on every change', () => {
    const seen = [];
    const stop = documentStore.subscribe((doc) => seen.push(doc));
    const doc = currentDoc();
    const section = documentStore.addSection('a', 'b');
    documentStore.updateSection(section.id, 'c', 'd', []);
    documentStore.deleteSection(section.id);
    documentStore.undoDelete();
    stop();
    expect(seen).toHaveLength(5);
    for (const value of seen) expect(value).toBe(doc);
  });

  test('updateSection keeps id, timestamp, foreign keys and place; an empty title stays empty', () => {
    documentStore.load({ sections: [
      { id: 'a', title: 'A', content: '', tags: [], timestamp: '01.01.2026 - 00:00', x: 1 },
      { id: 'b', title: 'B', content: '', tags: [], timestamp: '' },
    ] }, '');
    documentStore.updateSection('a', '', ' body #n ', ['#g']);
    expect(currentDoc().sections[0]).toEqual({
      id: 'a', title: '', content: ' body #n ', tags: ['#g', '#n'], timestamp: '01.01.2026 - 00:00', x: 1,
    });
    documentStore.updateSection('a', 't', 'no tags', null);
    expect(currentDoc().sections[0].tags).toEqual([]);
  });

  test('updateSection and deleteSection with an unknown id, undoDelete with nothing deleted change nothing', () => {
    documentStore.addSection('a', 'b');
    const text = documentStore.toJSON();
    let calls = 0;
    const stop = documentStore.subscribe(() => { calls += 1; });
    documentStore.updateSection('nope', 'x', 'y', []);
    documentStore.deleteSection('nope');
    documentStore.undoDelete();
    stop();
    expect(calls).toBe(1);
    expect(documentStore.toJSON()).toBe(text);
  });

  test('delete A then B, undo twice: B then A come back at the end, as the same objects', () => {
    const a = documentStore.addSection('A', '');
    const b = documentStore.addSection('B', '');
    const c = documentStore.addSection('C', '');
    documentStore.deleteSection(a.id);
    documentStore.deleteSection(b.id);
    expect(get(undoStack)).toEqual([a, b]);
    documentStore.undoDelete();
    expect(currentDoc().sections).toEqual([c, b]);
    expect(currentDoc().sections[1]).toBe(b);
    documentStore.undoDelete();
    expect(currentDoc().sections[2]).toBe(a);
    expect(get(undoStack)).toEqual([]);
  });
});

describe('sorted', () => {
  const sec = (id, timestamp) => ({ id, title: id, content: '', tags: [], timestamp });

  test('orders by time, newest first, oldest first after toggleSort; ties keep document order', () => {
    documentStore.load({ sections: [
      sec('old', '01.01.2020 - 10:00'),
      sec('t1', '05.03.2026 - 14:07'),
      sec('mid', '01.01.2024 - 10:00'),
      sec('t2', '05.03.2026 - 14:07'),
      sec('iso', '2026-03-05T14:08:00Z'),
    ] }, '');
    expect(get(sorted).map((s) => s.id)).toEqual(['iso', 't1', 't2', 'mid', 'old']);
    documentStore.toggleSort();
    expect(get(sortAscending)).toBe(true);
    expect(get(sorted).map((s) => s.id)).toEqual(['old', 'mid', 't1', 't2', 'iso']);
  });

  test('two notes added within one minute keep their order in both directions', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 5, 14, 7, 1));
    const first = documentStore.addSection('first', '');
    vi.setSystemTime(new Date(2026, 2, 5, 14, 7, 50));
    const second = documentStore.addSection('second', '');
    expect(get(sorted)).toEqual([first, second]);
    documentStore.toggleSort();
    expect(get(sorted)).toEqual([first, second]);
  });

  test('missing, empty, shapeless and unreadable timestamps sort as the epoch, in document order', () => {
    documentStore.load({ sections: [
      sec('bad', 'aa.bb.cccc - dd:ee'),
      sec('new', '05.03.2026 - 14:07'),
      sec('empty', ''),
      { id: 'none', content: '', tags: [] },
      sec('number', 12345),
      sec('shapeless', 'yesterday'),
      sec('badIso', 'Tomorrow'),
      sec('pre', '31.12.1969 - 00:00'),
    ] }, '');
    expect(get(sorted).map((s) => s.id)).toEqual(['new', 'bad', 'empty', 'none', 'number', 'shapeless', 'badIso', 'pre']);
    documentStore.toggleSort();
    expect(get(sorted).map((s) => s.id)).toEqual(['pre', 'bad', 'empty', 'none', 'number', 'shapeless', 'badIso', 'new']);
  });

  test('is a new array holding the document\'s own section objects', () => {
    const section = documentStore.addSection('a', 'b');
    expect(get(sorted)).not.toBe(currentDoc().sections);
    expect(get(sorted)[0]).toBe(section);
  });
});

describe('filtered', () => {
  beforeEach(() => {
    documentStore.load({ sections: [
      { id: 'a', title: 'Shopping List', content: 'milk', tags: ['#home'], timestamp: '05.03.2026 - 09:00' },
      { id: 'b', title: 'Plan', content: 'Ship IT', tags: ['#project/x'], timestamp: '06.03.2026 - 09:00' },
      { id: 'c', title: 'No time', content: 'x', tags: [] },
      { id: 'd', title: 42, content: { odd: true }, tags: 'home', timestamp: 7, x: 1 },
      { id: 'e', title: 'Odd tags', content: '', tags: [3, null, '#Found'], timestamp: '' },
    ] }, '');
  });

  test('without search text is sorted itself', () => {
    let sortedValue;
    let filteredValue;
    const stopSorted = sorted.subscribe((value) => { sortedValue = value; });
    const stopFiltered = filtered.subscribe((value) => { filteredValue = value; });
    expect(filteredValue).toBe(sortedValue);
    stopFiltered();
    stopSorted();
  });

  test.each([
    ['shopping', ['a']],
    ['SHIP', ['b']],
    ['list', ['a']],
    ['#pro', ['b']],
    ['pro', ['b']],
    ['05.03', ['a']],
    [' ', ['b', 'a', 'c', 'e']],
    ['found', ['e']],
    ['42', []],
    ['home', ['a']],
    ['zzz', []],
  ])('search %j finds %j', (text, ids) => {
    filterText.set(text);
    expect(get(filtered).map((s) => s.id)).toEqual(ids);
  });

  test('typing and erasing find what a search from scratch finds', () => {
    const fromScratch = (text) => get(sorted).filter((section) => matchesSearch(section, text.toLowerCase())).map((s) => s.id);
    for (const text of ['s', 'sh', 'shi', 'ship', 'shi', 'sh', 's', '', 'i', 'is', 'list', 'is', 'o', 'od', 'o']) {
      filterText.set(text);
      expect(get(filtered).map((s) => s.id), text).toEqual(text === '' ? get(sorted).map((s) => s.id) : fromScratch(text));
    }
    // A change of the document starts over: the narrowed results of before do not hold.
    filterText.set('ship');
    documentStore.updateSection('a', 'Shipping', 'milk', ['#home']);
    expect(get(filtered).map((s) => s.id)).toEqual(['b', 'a']);
    filterText.set('shipp');
    expect(get(filtered).map((s) => s.id)).toEqual(['a']);
  });

  test('a search never matches across the texts of a section', () => {
    documentStore.load({ sections: [{ id: 'n', title: 'foo\u0000bar', content: 'baz', tags: ['#qux'] }] }, '');
    for (const [text, found] of [['foo\u0000bar', true], ['bar\u0000baz', false], ['barbaz', false], ['baz#', false], ['#qux', true]]) {
      filterText.set(text);
      expect(get(filtered).length, JSON.stringify(text)).toBe(found ? 1 : 0);
    }
  });

  test('odd values are kept in the file as they were', () => {
    filterText.set('x');
    get(filtered);
    const written = JSON.parse(documentStore.toJSON()).sections[3];
    expect(written).toEqual({ id: 'd', title: 42, content: { odd: true }, tags: 'home', timestamp: 7, x: 1 });
  });
});

describe('search after edits', () => {
  test('an edited body is searched as it now stands', () => {
    const section = documentStore.addSection('t', 'Alpha');
    filterText.set('alpha');
    expect(get(filtered)).toEqual([section]);
    documentStore.updateSection(section.id, 't', 'Beta', []);
    expect(get(filtered)).toEqual([]);
    filterText.set('beta');
    expect(get(filtered)).toEqual([section]);
    section.content = 'Gamma';
    filterText.set('gamma');
    expect(get(filtered)).toEqual([section]);
  });
});

describe('search of a document prepared after opening', () => {
  // Each field lower-cased on its own: what a section's search must find, whatever the texts
  // are kept as.
  const lower = (value) => (typeof value === 'string' ? [value.toLowerCase()] : []);
  const fieldsOf = (s) => [...lower(s.title), ...lower(s.content), ...lower(s.timestamp),
    ...(Array.isArray(s.tags) ? s.tags.flatMap(lower) : [])];
  const expected = (query) => get(sorted).filter((s) => fieldsOf(s).some((text) => text.includes(query))).map((s) => s.id);

  test('finds what each section holds now, changed before, during and after the preparing', () => {
    const sections = [
      { id: 'a', title: 'ΟΔΟΣ Final', content: 'Straße İstanbul', tags: ['#Go'], timestamp: '01.01.2026 - 10:00' },
      { id: 'b', title: '', content: '', tags: [] },
      { id: 'c', title: 'Alpha', content: 'Beta\u0000Gamma', tags: ['#x'] },
      { id: 'd', title: 'Delta', content: 'Epsilon', tags: [] },
      { id: 'e', title: 'Zeta', content: 'Eta Theta', tags: ['#Last'], timestamp: '02.01.2026 - 10:00' },
    ];
    documentStore.load({ sections }, '');
    vi.useFakeTimers();
    prepareDocumentSoon(null, null, 2);
    vi.advanceTimersToNextTimer();
    documentStore.updateSection('b', 'Now titled', 'body', []);
    vi.advanceTimersToNextTimer();
    documentStore.updateSection('e', 'Zeta changed', 'Iota', ['#Last']);
    vi.runAllTimers();
    documentStore.updateSection('d', 'Delta', 'Kappa', []);
    const queries = ['ο', 'οδος', 'final', 'straße', 'i̇stanbul', '#go', 'titled', 'gamma', 'beta\u0000gamma',
      'epsilon', 'kappa', 'eta', 'iota', 'theta', '2026', 'alpha\u0000beta', 'a'];
    for (const query of queries) {
      filterText.set(query);
      expect(get(filtered).map((s) => s.id), JSON.stringify(query)).toEqual(expected(query));
    }
  });
});

describe('local time', () => {
  let zone;
  beforeEach(() => {
    zone = process.env.TZ;
    process.env.TZ = 'Asia/Kolkata';
  });
  afterEach(() => {
    process.env.TZ = zone;
  });

  test('timestamps are written and read in the local zone; ISO texts with Z in UTC', () => {
    const instant = Date.UTC(2026, 2, 5, 8, 37);
    expect(formatTimestamp(new Date(instant))).toBe('05.03.2026 - 14:07');
    expect(parseTimestamp('05.03.2026 - 14:07').getTime()).toBe(instant);
    expect(parseTimestamp('2026-03-05T14:07:00Z').getTime()).toBe(Date.UTC(2026, 2, 5, 14, 7));
    expect(parseTimestamp('2026-03-05T14:07:00').getTime()).toBe(instant);
  });
});
