// Automatic language detection that finds what highlightAuto finds without holding every
// grammar compiled at once (some 190 of them: tens of megabytes).
//
//   languageDetector(hljs, grammars, needs)  a function of codes giving each one's language
//                          (null: plain text), as highlightAuto of the package's full build;
//                          hljs: a core instance of its own (nothing else registered in it)
//                          grammars: Map name -> grammar function, in the full build's order
//                          needs: Map name -> the languages it embeds (highlightLanguages.js)
//
// highlightAuto highlights the code as every language and keeps the most relevant. Here the codes
// of a pass are highlighted as one language at a time, registered fresh with those it embeds (its
// relevance counts theirs) and let go before the next, so that only one language's compiled form
// is held; the winner is then picked by highlightAuto's own rules.

// Stands in for every language where a grammar detects its embedded code among all of them (an
// HTTP message's body): it takes down that code, detected in a pass of its own.
const EMBEDDED = 'embedded-code';

/** highlightAuto's order of its results: by relevance, ties to the base of a superset, else to the first. */
function byRelevance(supersetOf) {
  return (a, b) => {
    if (a.relevance !== b.relevance) return b.relevance - a.relevance;
    if (a.language && b.language) {
      if (supersetOf.get(a.language) === b.language) return 1;
      if (supersetOf.get(b.language) === a.language) return -1;
    }
    return 0;
  };
}

export function languageDetector(hljs, grammars, needs) {
  const order = [...grammars.keys()];
  const position = new Map(order.map((name, i) => [name, i]));
  let embedded = null;
  hljs.registerLanguage(EMBEDDED, () => ({
    name: EMBEDDED,
    contains: [{ begin: /[\s\S]+/, relevance: 0, 'on:begin': (match) => embedded?.push(match[0]) }],
  }));
  // Detection among all languages (an empty list of sub-languages) asks only the stand-in.
  hljs.configure({ languages: [EMBEDDED] });

  /** Each language's relevance for each code, and the embedded codes each one's counts. */
  function relevances(codes) {
    const results = codes.map(() => [{ relevance: 0 }]);  // plain text first, as highlightAuto's
    const supersetOf = new Map();
    for (const name of order) {
      // In the full build's order, where two of them claim an alias the same one has it.
      const names = [name, ...needs.get(name)].sort((a, b) => position.get(a) - position.get(b));
      for (const each of names) hljs.registerLanguage(each, grammars.get(each));
      try {
        const language = hljs.getLanguage(name);
        if (language.disableAutodetect) continue;
        supersetOf.set(name, language.supersetOf);
        codes.forEach((code, i) => {
          embedded = [];
          const result = hljs.highlight(code, { language: name, ignoreIllegals: false });
          // A code found illegal (or failing) counts nothing, whatever it embeds.
          const counted = result.illegal || result.errorRaised ? [] : embedded;
          results[i].push({ language: name, relevance: result.relevance, embedded: counted });
        });
      } finally {
        embedded = null;
        for (const each of names) hljs.unregisterLanguage(each);
      }
    }
    return { results, supersetOf };
  }

  /** Each code's best result, { language, relevance }, as highlightAuto's. */
  function detect(codes) {
    if (codes.length === 0) return [];
    const { results, supersetOf } = relevances(codes);
    // An embedded code detected among all languages adds its best relevance to its host's, as
    // the full build's does (the body of an HTTP message, last in it; no grammar embeds HTTP).
    const inner = [...new Set(results.flat().flatMap((result) => result.embedded ?? []))];
    const best = new Map(detect(inner).map((result, i) => [inner[i], result.relevance]));
    return results.map((candidates) => {
      for (const result of candidates) {
        for (const code of result.embedded ?? []) result.relevance += best.get(code);
      }
      return candidates.sort(byRelevance(supersetOf))[0];
    });
  }

  return (codes) => detect(codes).map((result) => result.language ?? null);
}
