// Generators of hostile page input and the safety check of rendered HTML, shared by the
// property tests of this folder.
// Tests live outside the page project, so its packages are reached by path.
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { XSS_PAYLOADS } from '../../e2e/xss-payloads.mjs';

export { XSS_PAYLOADS };

// Fixed seeds keep every run of the suite the same: a failure names its seed and path to replay.
export const SEED = 20261213;
// A property runs hundreds of cases; on a loaded machine that takes far longer than one example.
export const PROPERTY_TIMEOUT_MS = 120000;
// Awaited before each run of a long property: the test worker's messages to the runner are answered
// meanwhile, where one synchronous minute would make them time out on a busy machine.
export function betweenRuns() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

const MARKDOWN_PIECES = [
  '## ', '# ', '\n', '\r\n', '\r', '\u2028', '```', '```js\n', '`', '    ', '> ', '- ', '1. ', '|', '---', '***',
  '*', '_', '~~', '\\', '[', ']', '(', ')', '![', '<', '>', '</', '/>', '"', "'", '=', '&', '&#', '&#x', ';', '#tag',
  '#a/b', '#', '<!--', '-->', '<!-- start-section-abc123 -->', '<!-- end-section-abc123 -->', 'javascript:',
  'JaVaScRiPt:', 'data:text/html,', 'vbscript:', 'on', 'onerror', 'onload', 'onclick', 'alert(1)', 'src=x', 'href=',
  '<img', '<svg', '<math', '<style', '<script', '<iframe', '<a ', '<p ', '<table>', '<template>', '<noscript>',
  'srcdoc', 'xlink:href', 'formaction', 'style=', 'expression(', 'url(', '\u0000', '\uFEFF', '\uD800', 'é', '😀',
  '&#35;', '&#x23;', '&num;', '&#106;', '&#x2F;', '&sol;', '&#47', '<frameset>', '<textarea>', '<![CDATA[', ']]>',
];

/** Text made of Markdown syntax, HTML fragments, known payloads and random characters. */
export const hostileMarkdown = fc
  .array(
    fc.oneof(
      { weight: 3, arbitrary: fc.constantFrom(...MARKDOWN_PIECES) },
      { weight: 1, arbitrary: fc.constantFrom(...XSS_PAYLOADS) },
      { weight: 1, arbitrary: fc.string({ maxLength: 12 }) },
      { weight: 1, arbitrary: fc.string({ unit: 'binary', maxLength: 8 }) },
    ),
    { maxLength: 40 },
  )
  .map((pieces) => pieces.join(''));

const NESTING_PIECES = [
  '- ', '* ', '+ ', '1. ', '2) ', '> ', '>', '  ', '    ', '\t', '\n', '\n\n', '- [ ] ', 'x', '#t',
];

/** A pattern of list and quote markers, line ends and indentation, repeated to go deep. */
export const deepMarkdown = fc
  .tuple(
    fc.array(fc.constantFrom(...NESTING_PIECES), { minLength: 1, maxLength: 12 }),
    fc.integer({ min: 1, max: 2000 }),
  )
  .map(([pieces, times]) => pieces.join('').repeat(times).slice(0, 12000));

/** Any text at all, from plain characters to lone surrogates. */
export const anyText = fc.oneof(
  fc.string({ maxLength: 200 }),
  fc.string({ unit: 'binary', maxLength: 200 }),
  fc.string({ unit: 'grapheme', maxLength: 50 }),
);

const URL_ATTRIBUTES = new Set([
  'href', 'src', 'action', 'formaction', 'xlink:href', 'data', 'poster', 'background', 'ping', 'codebase', 'cite',
  'longdesc', 'lowsrc', 'dynsrc', 'srcset', 'manifest', 'icon', 'to', 'from', 'values', 'by',
]);
const FORBIDDEN_ELEMENTS = new Set([
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'base', 'meta', 'link', 'form', 'style',
  'noscript', 'portal', 'animate', 'set', 'handler', 'listener',
]);
const SAFE_DATA_URL = /^data:image\/(png|gif|jpe?g|webp|bmp|avif);/;

function normalisedUrl(value) {
  // Browsers ignore control characters and blanks in a scheme; so must the check.
  // eslint-disable-next-line no-control-regex
  return value.replace(/[\u0000-\u0020\u007f-\u009f]/g, '').toLowerCase();
}

function elementsOf(root) {
  const all = [];
  const visit = (node) => {
    for (const element of node.querySelectorAll('*')) {
      all.push(element);
      if (element.content && element.content.nodeType === 11) visit(element.content);
    }
  };
  visit(root);
  return all;
}

function problemsIn(root) {
  const problems = [];
  for (const element of elementsOf(root)) {
    const name = element.localName.toLowerCase();
    if (FORBIDDEN_ELEMENTS.has(name)) problems.push(`<${name}> element`);
    for (const attribute of element.attributes) {
      const attr = attribute.name.toLowerCase();
      const value = attribute.value;
      if (attr.startsWith('on')) problems.push(`${attr} handler on <${name}>`);
      if (attr === 'srcdoc') problems.push(`srcdoc on <${name}>`);
      if (URL_ATTRIBUTES.has(attr) || attr.endsWith(':href')) {
        const url = normalisedUrl(value);
        if (/^(javascript|vbscript|livescript):/.test(url) || (url.startsWith('data:') && !SAFE_DATA_URL.test(url))) {
          problems.push(`${attr}="${value}" on <${name}>`);
        }
      }
    }
  }
  return problems;
}

/**
 * What in an HTML text could run script once it is set as a card's innerHTML: script-bearing
 * elements, event-handler attributes, script URLs. Inline style attributes are the sanitiser's
 * default and stay: the engine never runs a script URL or expression() inside CSS (the
 * end-to-end test proves that on the real page). The markup is also read back a second time, as a
 * mutation-XSS payload only shows its teeth after one serialisation.
 */
export function scriptRisks(html) {
  const first = document.createElement('template');
  first.innerHTML = html;
  const second = document.createElement('template');
  second.innerHTML = first.innerHTML;
  return [...new Set([...problemsIn(first.content), ...problemsIn(second.content)])];
}
