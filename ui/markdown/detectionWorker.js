// The highlighter's automatic language detection, away from the page. Answers each
// { id, codes } with { id, languages }: for each code the language highlightAuto picks, null for
// plain text. Between passes it holds no compiled grammar, only its script.

import hljs from 'highlight.js/lib/core';
import { grammars, needs } from 'virtual:highlight-grammars';
import { languageDetector } from './languageDetection.js';

const detect = languageDetector(hljs, grammars, needs);

self.onmessage = ({ data: { id, codes } }) => {
  self.postMessage({ id, languages: detect(codes) });
};
