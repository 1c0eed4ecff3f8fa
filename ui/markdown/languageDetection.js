// The highlighter's automatic language detection, done a few languages at a time.
//
// highlightAuto(code) highlights the code as every language that allows detection, sorts the
// results (plain text first, then in the order the languages were registered) by relevance, a
// tie going to the base language of a superset, and keeps the first. That is some 190
// highlightings in one call: tens of milliseconds for a short block, minutes for a pasted log.
// A Detection makes the same highlightings in as many calls as it is given time for, sorts the
// same results the same way, and highlights the winner once more for its markup.
//
//   new Detection(hljs, code)   nothing done yet
//   detection.run(until)        highlights as one language at least, more until performance.now()
//                               passes `until`; true once done, with the markup in .value
//                               (hljs.highlightAuto(code).value)

export class Detection {
  constructor(hljs, code) {
    this.hljs = hljs;
    this.code = code;
    this.languages = hljs.listLanguages().filter((name) => !hljs.getLanguage(name)?.disableAutodetect);
    this.next = 0;
    // Plain text is always a candidate, first.
    this.results = [{ language: undefined, relevance: 0 }];
    this.value = undefined;
  }

  run(until) {
    const { hljs, code } = this;
    while (this.next < this.languages.length) {
      const name = this.languages[this.next];
      this.next += 1;
      const { language, relevance } = hljs.highlight(code, { language: name, ignoreIllegals: false });
      this.results.push({ language, relevance });
      if (performance.now() > until && this.next < this.languages.length) return false;
    }
    const [best] = this.results.sort((a, b) => {
      if (a.relevance !== b.relevance) return b.relevance - a.relevance;
      if (a.language && b.language) {
        if (hljs.getLanguage(a.language).supersetOf === b.language) return 1;
        if (hljs.getLanguage(b.language).supersetOf === a.language) return -1;
      }
      return 0;
    });
    this.value = best.language
      ? hljs.highlight(code, { language: best.language, ignoreIllegals: false }).value
      : hljs.highlightAuto(code, []).value;
    return true;
  }
}
