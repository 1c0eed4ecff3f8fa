import { describe, test, expect, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { documentStore } from '../../../ui/stores/document.js';
import { tagTree, allTags, selectedTag, tagFilteredNotes } from '../../../ui/stores/tags.js';

function loadTags(...tagLists) {
  documentStore.load({
    sections: tagLists.map((tags, i) => ({ id: `s${i}`, title: `n${i}`, content: '', tags, timestamp: '' })),
  }, '');
}

/** A plain picture of a node: [name, fullPath, count, children...]. */
function shape(node) {
  return [node.name, node.fullPath, node.count, ...Object.values(node.children).map(shape)];
}

function rootChildren() {
  return Object.keys(get(tagTree).children);
}

beforeEach(() => {
  documentStore.reset();
  documentStore.filterText.set('');
  selectedTag.set(null);
});

describe('tagTree', () => {
  test('an empty document gives the bare root', () => {
    expect(get(tagTree)).toEqual({ name: 'Tags', fullPath: '', count: 0, children: {} });
    expect(Object.keys(get(tagTree))).toEqual(['name', 'fullPath', 'count', 'children']);
  });

  test('counts a node\'s own tag only, not its descendants', () => {
    loadTags(['#a/b'], ['#a/b'], ['#a']);
    expect(shape(get(tagTree))).toEqual(['Tags', '', 0, ['a', '#a', 1, ['b', '#a/b', 2]]]);
  });

  test('a node on the path of longer tags only has count 0', () => {
    loadTags(['#a/b']);
    expect(shape(get(tagTree))).toEqual(['Tags', '', 0, ['a', '#a', 0, ['b', '#a/b', 1]]]);
  });

  test('a tag listed twice in one section counts twice', () => {
    loadTags(['#x', '#x']);
    expect(get(tagTree).children.x.count).toBe(2);
  });

  test('empty names are kept: trailing and doubled slashes', () => {
    documentStore.load({ sections: [{ id: 'a', content: 'see #a/b/ and #c//d' }] }, '');
    expect(shape(get(tagTree))).toEqual(['Tags', '', 0,
      ['a', '#a', 0, ['b', '#a/b', 0, ['', '#a/b/', 1]]],
      ['c', '#c', 0, ['', '#c/', 0, ['d', '#c//d', 1]]],
    ]);
  });

  test('numeric names come first in ascending order, the rest in order of first occurrence', () => {
    loadTags(['#zeta', '#2024'], ['#alpha', '#10'], ['#007', '#-1']);
    expect(rootChildren()).toEqual(['10', '2024', 'zeta', 'alpha', '007', '-1']);
  });

  test.each([['__proto__'], ['constructor'], ['toString'], ['hasOwnProperty']])(
    '%s is a tag name like any other',
    (name) => {
      loadTags([`#${name}/x`, `#${name}`]);
      const node = get(tagTree).children[name];
      expect(Object.hasOwn(get(tagTree).children, name)).toBe(true);
      expect(shape(node)).toEqual([name, `#${name}`, 1, ['x', `#${name}/x`, 1]]);
      expect(rootChildren()).toEqual([name]);
    },
  );

  test('a file tag without "#" shows as #work; no case folding', () => {
    loadTags(['work', '#Work'], ['#work']);
    const root = get(tagTree);
    expect(rootChildren()).toEqual(['work', 'Work']);
    expect(root.children.work.fullPath).toBe('#work');
    expect(root.children.work.count).toBe(2);
    expect(root.children.Work.count).toBe(1);
  });

  test('odd tag values are skipped and never throw', () => {
    documentStore.load({ sections: [
      { id: 'a', tags: 'work', content: '' },
      { id: 'b', tags: [5, null, { x: 1 }, '#ok'], content: '' },
      { id: 'c', tags: { 0: '#no' }, content: '' },
    ] }, '');
    expect(rootChildren()).toEqual(['ok']);
    expect(get(allTags)).toEqual(['#ok']);
    expect(JSON.parse(documentStore.toJSON()).sections[1].tags).toEqual([5, null, { x: 1 }, '#ok']);
  });

  test('follows every change of the document', () => {
    const roots = [];
    const stop = tagTree.subscribe((root) => roots.push(Object.keys(root.children)));
    const section = documentStore.addSection('t', '#one');
    documentStore.updateSection(section.id, 't', '#two', []);
    documentStore.deleteSection(section.id);
    stop();
    expect(roots).toEqual([[], ['one'], ['two'], []]);
  });
});

describe('allTags', () => {
  test('every distinct tag once, as stored, in UTF-16 order', () => {
    loadTags(['#b', '#a/x'], ['#a', '#B'], ['#a']);
    expect(get(allTags)).toEqual(['#B', '#a', '#a/x', '#b']);
  });

  test('"/" before digits before capitals before "_" before small letters; prefixes first', () => {
    loadTags(['#ab', '#a_', '#aZ', '#a1', '#a/', 'plain', '#a']);
    expect(get(allTags)).toEqual(['#a', '#a/', '#a1', '#aZ', '#a_', '#ab', 'plain']);
  });
});

describe('tagFilteredNotes', () => {
  beforeEach(() => {
    documentStore.load({ sections: [
      { id: 'a', title: 'A', content: '', tags: ['#a'], timestamp: '01.01.2026 - 00:05' },
      { id: 'ab', title: 'AB', content: '', tags: ['#a/b'], timestamp: '01.01.2026 - 00:04' },
      { id: 'abc', title: 'ABC x', content: '', tags: ['#a/b/c'], timestamp: '01.01.2026 - 00:03' },
      { id: 'ab2', title: 'other', content: '', tags: ['#ab', '#b/a'], timestamp: '01.01.2026 - 00:02' },
      { id: 'plain', title: 'plain', content: '', tags: ['a/x'], timestamp: '01.01.2026 - 00:01' },
      { id: 'none', title: 'none', content: '' , tags: [] },
      { id: 'odd', title: 'odd', content: '', tags: '#a' },
    ] }, '');
  });

  test.each([
    [null, ['a', 'ab', 'abc', 'ab2', 'plain', 'none', 'odd']],
    ['', ['a', 'ab', 'abc', 'ab2', 'plain', 'none', 'odd']],
    ['#a', ['a', 'ab', 'abc', 'plain']],
    ['#a/b', ['ab', 'abc']],
    ['#A', []],
    ['#b', ['ab2']],
    ['#missing', []],
  ])('selection %j lists %j', (tag, ids) => {
    selectedTag.set(tag);
    expect(get(tagFilteredNotes).map((s) => s.id)).toEqual(ids);
  });

  test('combines with the search text', () => {
    selectedTag.set('#a');
    documentStore.filterText.set('x');
    expect(get(tagFilteredNotes).map((s) => s.id)).toEqual(['abc', 'plain']);
  });

  test('without a selection is the search result itself', () => {
    let filteredValue;
    let shown;
    const stopA = documentStore.filtered.subscribe((value) => { filteredValue = value; });
    const stopB = tagFilteredNotes.subscribe((value) => { shown = value; });
    expect(shown).toBe(filteredValue);
    stopB();
    stopA();
  });

  test('a selection survives loading another document', () => {
    selectedTag.set('#a');
    documentStore.load({ sections: [{ id: 'z', content: '#zz' }] }, '');
    expect(get(selectedTag)).toBe('#a');
    expect(get(tagFilteredNotes)).toEqual([]);
  });
});
