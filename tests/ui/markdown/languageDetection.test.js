// The detection worker's pass: one language compiled at a time for all the codes, and the answer
// highlightAuto (the package's full build, every language compiled) gives for each.
import { test, expect } from 'vitest';
import { createRequire } from 'node:module';
import { grammars, needs } from 'virtual:highlight-grammars';
import { languageDetector } from '../../../ui/markdown/languageDetection.js';

const require = createRequire(import.meta.url);
const full = require('../../../ui/node_modules/highlight.js/lib/index.js');
const core = require('../../../ui/node_modules/highlight.js/lib/core.js');

const CODES = [
  // arduino and cpp tie; the tie goes to the language the other is a superset of.
  '#include <stdio.h>\nint main(void) { printf("hi"); return 0; }',
  '#define BF_ENCRYPT 1',
  // Relevance 0 for every language, 1c first among them: plain text comes first.
  '      }',
  '',
  // HTML wins through the JavaScript and CSS it embeds (as xml alone, gml or css would).
  '<div>\n<script>\nfunction f(a) { return a.map((x) => x * 2).filter(Boolean); }\nconst y = await fetch(url);\n</script>\n</div>',
  '<style>\nbody { margin: 0 auto; color: #fff; }\n@media (max-width: 600px) { .x { display: none } }\n</style>',
  '<p>x</p>\n<script>const late = 1; let y = () => 2;</script>\n<style>p { color: red }</style>',
  // An HTTP message's body is detected among every language, its relevance counted to HTTP's
  // (python would win otherwise); a body that is itself HTML with a script, or another message.
  'GET / HTTP/1.1\n\ndef f(x):\n    return [i for i in range(x) if i % 2]\n\nclass A(object):\n    pass',
  'HTTP/1.1 200 OK\n\n<html><body><script>var x = 1; function f() { return x; }</script></body></html>',
  'POST /x HTTP/1.1\nContent-Type: application/json\n\n{"a": 1}',
  'POST /outer HTTP/1.1\nHost: a\n\nGET /inner HTTP/1.1\nHost: b\n\n{"x": [1, 2]}',
  'Content-Type: text/html\n\n<p>a header alone, then something illegal</p>',
  // Languages a template embeds along with HTML; one with an embedded Ruby.
  '<?php echo $x; ?>',
  '<ul>\n<% @notes.each do |note| %>\n  <li><%= link_to note.title, note %></li>\n<% end %>\n</ul>',
  '{{#each items}}<li>{{this}}</li>{{/each}}',
  'SELECT id, title FROM notes WHERE owner_id = ? ORDER BY created_at DESC;',
  'plain words with nothing to highlight',
  'x',
];

test('a pass gives each code the language highlightAuto gives it', () => {
  const expected = CODES.map((code) => full.highlightAuto(code).language ?? null);
  const detect = languageDetector(core.newInstance(), grammars, needs);
  expect(detect(CODES)).toEqual(expected);
  // The same again, one code a pass, and with nothing left registered in between.
  expect(CODES.slice(0, 3).map((code) => detect([code])[0])).toEqual(expected.slice(0, 3));
  expect(detect([])).toEqual([]);
});

test('the pass holds no language afterwards', () => {
  const hljs = core.newInstance();
  languageDetector(hljs, grammars, needs)(['<div><script>let a = 1;</script></div>']);
  expect(hljs.listLanguages()).toHaveLength(1);  // the stand-in for embedded detection alone
});

test('the worker\'s grammars are the full build\'s, in its order', () => {
  expect([...grammars.keys()]).toEqual(full.listLanguages());
});
