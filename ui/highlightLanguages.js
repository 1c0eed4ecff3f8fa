// The page's table of the highlighter's languages, made at build time from the full package
// (virtual:highlight-languages): the page registers a language only when a code block needs it,
// so it must know every language's names and what each one embeds before loading any.
//
//   aliases  Map: every name and alias a fence may give (lower-case) -> the language's name
//   needs    Map: language name -> the languages it embeds (sub-languages), directly or through
//            another; registered with it, so that it highlights as in the full package
//   loaders  Map: language name -> () => import() of its grammar

import hljs from 'highlight.js';

const MODULE_ID = 'virtual:highlight-languages';
const RESOLVED_ID = '\0' + MODULE_ID;

/** The sub-languages a grammar names anywhere in its modes. */
function subLanguagesOf(grammar) {
  const found = new Set();
  const seen = new Set();
  const walk = (value) => {
    if (value === null || typeof value !== 'object' || seen.has(value)) return;
    seen.add(value);
    if (Array.isArray(value)) return value.forEach(walk);
    if (value.subLanguage) [].concat(value.subLanguage).forEach((name) => found.add(name));
    Object.values(value).forEach(walk);
  };
  walk(grammar);
  return found;
}

/** { aliases, needs } of a highlighter holding every language (the package's full build). */
export function languageTable(full) {
  const names = full.listLanguages();
  const nameOf = (label) => names.find((name) => full.getLanguage(name) === full.getLanguage(label));
  const aliases = new Map();
  const direct = new Map();
  for (const name of names) {
    aliases.set(name, name);
    for (const alias of full.getLanguage(name).aliases ?? []) {
      // Where two languages claim an alias, the one the full build resolves it to.
      if (full.getLanguage(alias) === full.getLanguage(name)) aliases.set(alias.toLowerCase(), name);
    }
    direct.set(name, [...subLanguagesOf(full.getLanguage(name))].map(nameOf).filter(Boolean));
  }
  const needs = new Map();
  for (const name of names) {
    const all = new Set();
    const add = (other) => {
      if (other === name || all.has(other)) return;
      all.add(other);
      direct.get(other).forEach(add);
    };
    direct.get(name).forEach(add);
    needs.set(name, [...all]);
  }
  return { aliases, needs };
}

export function highlightLanguages() {
  return {
    name: 'jottique-highlight-languages',
    resolveId(id) {
      return id === MODULE_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const { aliases, needs } = languageTable(hljs);
      const entries = (map) => JSON.stringify([...map]);
      const loaders = [...needs.keys()]
        .map((name) => `[${JSON.stringify(name)}, () => import(${JSON.stringify(`highlight.js/lib/languages/${name}`)})]`)
        .join(',\n');
      return `export const aliases = new Map(${entries(aliases)});\n` +
        `export const needs = new Map(${entries(needs)});\n` +
        `export const loaders = new Map([\n${loaders}\n]);\n`;
    },
  };
}
