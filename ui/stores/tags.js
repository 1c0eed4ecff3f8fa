// Tags of the open document: the tag tree, the tag list and the tag filter.
//
// Exports:
//   tagTree           derived: root tag node {name "Tags", fullPath "", count 0, children}
//   allTags           derived: every distinct tag text, sorted by UTF-16 code units
//   selectedTag       writable: fullPath of the chosen tag, or null for all notes
//   tagFilteredNotes  derived: the searched sections narrowed to the chosen tag
//   buildTagTree(sections), collectTags(sections), matchesTag(section, tag)   the pure functions
//
// A tag node is {name, fullPath, count, children}; children is a prototype-free object keyed by
// name, so names such as "constructor" or "__proto__" are ordinary entries. Listing its values
// gives numeric names first (ascending), then the rest in order of first occurrence.

import { writable, derived } from 'svelte/store';
import { documentStore, filtered } from './document.js';
import { tagTexts } from './sectionValues.js';

function withHash(tag) {
  return tag.startsWith('#') ? tag : `#${tag}`;
}

function sectionsOf(doc) {
  const sections = doc?.sections;
  if (!Array.isArray(sections)) return [];
  return sections.filter((section) => section !== null && typeof section === 'object');
}

function newNode(name, fullPath) {
  return { name, fullPath, count: 0, children: Object.create(null) };
}

export function buildTagTree(sections) {
  const counts = new Map();
  for (const section of sections) {
    for (const tag of tagTexts(section)) {
      const text = withHash(tag);
      counts.set(text, (counts.get(text) ?? 0) + 1);
    }
  }
  const root = newNode('Tags', '');
  for (const [text, count] of counts) {
    const names = text.slice(1).split('/');
    let node = root;
    names.forEach((name, k) => {
      let child = node.children[name];
      if (child === undefined) {
        child = newNode(name, `#${names.slice(0, k + 1).join('/')}`);
        node.children[name] = child;
      }
      node = child;
    });
    node.count += count;
  }
  return root;
}

export function collectTags(sections) {
  const distinct = new Set();
  for (const section of sections) {
    for (const tag of tagTexts(section)) distinct.add(tag);
  }
  // Default sort compares UTF-16 code units.
  return [...distinct].sort();
}

/** Whether a section carries the tag or a tag below it (exact, no case folding). */
export function matchesTag(section, selected) {
  const below = `${selected}/`;
  return tagTexts(section).some((tag) => {
    const text = withHash(tag);
    return text === selected || text.startsWith(below);
  });
}

export const tagTree = derived(documentStore, (doc) => buildTagTree(sectionsOf(doc)));

export const allTags = derived(documentStore, (doc) => collectTags(sectionsOf(doc)));

export const selectedTag = writable(null);

export const tagFilteredNotes = derived([filtered, selectedTag], ([sections, selected]) => {
  if (selected === null || selected === undefined || selected === '' || typeof selected !== 'string') {
    return sections;
  }
  return sections.filter((section) => matchesTag(section, selected));
});
