// The highlighter's automatic language detection, away from the page: it compiles every grammar
// (tens of megabytes), which the page lets go by ending this worker soon after its last pass.
// Answers each { id, codes } with { id, languages }: for each code the language highlightAuto
// picks, null for plain text.

import hljs from 'highlight.js';

self.onmessage = ({ data: { id, codes } }) => {
  self.postMessage({ id, languages: codes.map((code) => hljs.highlightAuto(code).language ?? null) });
};
