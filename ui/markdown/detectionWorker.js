// The highlighter's automatic language detection, away from the page: it compiles every grammar
// (tens of megabytes), which the page lets go by ending this worker when it has nothing to do.
// Answers each { id, code } with { id, language }: the language highlightAuto picks, null for
// plain text.

import hljs from 'highlight.js';

self.onmessage = ({ data: { id, code } }) => {
  const { language } = hljs.highlightAuto(code);
  self.postMessage({ id, language: language ?? null });
};
