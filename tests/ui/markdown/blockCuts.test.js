// A note made of one large block is drawn in parts that show what the whole block shows: a
// table's cells under one header with the same column widths in every part, a list's items at
// their depth with their numbers, code lines with one copy button that copies all of them,
// a paragraph's or a quote's lines.
import { describe, test, expect, vi } from 'vitest';
import { drawBodyInParts } from '../../../ui/markdown/bodyInParts.js';
import { renderMarkdown, linkifyTags } from '../../../ui/markdown/render.js';
import { highlightedLines } from '../../../ui/markdown/blockCuts.js';
import { useDetector } from '../../../ui/markdown/highlighter.js';
import hljs from '../../../ui/node_modules/highlight.js/es/index.js';
import { generateLargeBlock, LONG_NOTE_END } from '../../../bench/generate-notes.mjs';
import { PROPERTY_TIMEOUT_MS } from '../properties/hostile.js';

const SIZE = 48000;
// Parts of a fixed size (sized by their time they would depend on the clock), small enough
// for many of them.
const WINDOW = 2000;

function whole(text) {
  const body = document.createElement('div');
  body.innerHTML = linkifyTags(renderMarkdown(text));
  return body;
}

const measure = (element) => ({ height: 10 + Math.round(element.innerHTML.length / 10) });
const everything = () => ({ top: 0, bottom: 1e12 });

/** Draws `text` in parts with every block in the page; gives the body and the drawing. */
function drawn(text, options = {}) {
  const body = document.createElement('div');
  const queue = [];
  const drawing = drawBodyInParts(body, text, (run) => {
    queue.push(run);
    return () => {};
  }, { view: everything, measure, windowSize: WINDOW, ...options });
  while (queue.length > 0) queue.shift()();
  return { body, drawing, parts: [...body.querySelectorAll('.markdown-part')] };
}

const texts = (elements) => [...elements].map((element) => element.textContent.trim());

/**
 * Each item's own text (without its nested lists) and its depth, in order; an item carried on
 * from a part before adds its text to the one it carries on.
 */
function items(root) {
  const found = [];
  for (const li of root.querySelectorAll('li')) {
    let depth = 0;
    for (let up = li.parentElement; up && up !== root; up = up.parentElement) if (up.localName === 'li') depth += 1;
    const own = [...li.childNodes].filter((node) => node.nodeType === 3 || !['UL', 'OL'].includes(node.nodeName))
      .map((node) => node.textContent).join('').trim();
    if (li.classList.contains('continued')) found.at(-1).own += own;
    else found.push({ own, depth });
  }
  return found;
}

/** The number each item of an ordered list shows, items carried on from a part before left out. */
function numbers(root) {
  // Walks each list's children once: an index lookup per item is quadratic in a large list.
  const shown = [];
  for (const list of root.querySelectorAll('ol')) {
    const start = list.hasAttribute('start') ? Number(list.getAttribute('start')) : 1;
    [...list.children].forEach((li, index) => {
      if (li.localName === 'li' && !li.classList.contains('continued')) shown.push({ li, number: start + index });
    });
  }
  // In document order, as the items stand.
  const order = new Map([...root.querySelectorAll('ol > li')].map((li, index) => [li, index]));
  return shown.sort((a, b) => order.get(a.li) - order.get(b.li)).map((entry) => entry.number);
}

/** A paragraph's lines as shown: split at its line breaks. */
function lines(paragraphs) {
  return [...paragraphs].flatMap((p) => p.innerHTML.split(/<br>\n?/).map((line) => line.trim()));
}

describe('a note of one large block', () => {
  test('a table: every row under one header, the same columns in every part', () => {
    const text = generateLargeBlock('table', SIZE);
    const expected = whole(text);
    const { body, parts } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    expect(body.querySelectorAll('thead').length).toBe(1);
    expect(texts(body.querySelectorAll('th'))).toEqual(texts(expected.querySelectorAll('th')));
    expect(texts(body.querySelectorAll('td'))).toEqual(texts(expected.querySelectorAll('td')));
    const widths = [...body.querySelectorAll('table')].map((table) =>
      [...table.querySelectorAll(':scope > colgroup > col')].map((col) => col.getAttribute('style')).join());
    expect(widths.length).toBeGreaterThan(parts.length);
    expect(new Set(widths).size).toBe(1);
    expect(widths[0]).toMatch(/width/);
    // Right-aligned columns stay so.
    expect(body.querySelector('td:nth-child(4)').getAttribute('align')).toBe('right');
    expect(body.textContent).toContain(LONG_NOTE_END);
  }, PROPERTY_TIMEOUT_MS);

  test.each(['bullets', 'tasks', 'deep-list'])('a list (%s): every item at its depth', (kind) => {
    // Deeper than lists go (their markers read as text from there on).
    const text = kind === 'deep-list' ? generateLargeBlock(kind, 40000).split('\n').slice(0, 180).join('\n') :
      generateLargeBlock(kind, SIZE);
    const expected = whole(text);
    const { body, parts } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    expect(items(body)).toEqual(items(expected));
    expect(body.querySelectorAll('input[type="checkbox"]').length).toBe(expected.querySelectorAll('input[type="checkbox"]').length);
    if (kind !== 'deep-list') expect(body.textContent).toContain(LONG_NOTE_END);
  }, PROPERTY_TIMEOUT_MS);

  test('an ordered list numbers on across parts', () => {
    const text = generateLargeBlock('ordered', SIZE);
    const expected = whole(text);
    const { body, parts } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    const shown = numbers(body);
    expect(shown).toEqual(numbers(expected));
    expect(shown.at(-1)).toBe(expected.querySelectorAll('li').length);
  }, PROPERTY_TIMEOUT_MS);

  test('a nested ordered list numbers on at every depth', () => {
    const rows = [];
    for (let i = 1; rows.join('\n').length < SIZE; i += 1) {
      rows.push(`${i}. item ${i}`);
      for (let j = 1; j <= 30; j += 1) rows.push(`    ${j}. sub ${i}.${j} with some words to make it long`);
    }
    const text = rows.join('\n');
    const expected = whole(text);
    const { body, parts } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    expect(items(body)).toEqual(items(expected));
    expect(numbers(body)).toEqual(numbers(expected));
  }, PROPERTY_TIMEOUT_MS);

  test.each(['code', 'indented-code'])('%s: every line, one copy button that copies all of it', (kind) => {
    const text = generateLargeBlock(kind, SIZE);
    const expected = whole(text);
    const { body, parts, drawing } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    const code = [...body.querySelectorAll('pre code')].map((element) => element.textContent).join('');
    expect(code).toBe(expected.querySelector('pre code').textContent);
    const buttons = body.querySelectorAll('.copy-button');
    expect(buttons.length).toBe(1);
    expect(drawing.codeFrom(Number(buttons[0].dataset.codeStart))).toBe(code);
  }, PROPERTY_TIMEOUT_MS);

  test('unlabelled code is detected once as a whole, then every part shows its lines of the whole block', async () => {
    // Lines no other test draws, so that nothing has detected this code yet.
    const text = `\`\`\`\n${'SELECT id, name FROM cut_code WHERE id = 1;\n'.repeat(1500)}\`\`\``;
    const detect = vi.fn((code) => new Promise((resolve) => setTimeout(() => resolve(hljs.highlightAuto(code).language ?? null), 0)));
    useDetector({ detect });
    try {
      const body = document.createElement('div');
      drawBodyInParts(body, text, (run) => {
        const timer = setTimeout(run, 0);
        return () => clearTimeout(timer);
      }, { view: everything, measure, windowSize: WINDOW });
      const markup = () => [...body.querySelectorAll('pre code')].map((element) => element.innerHTML).join('');
      // Every part made and the whole code detected take seconds of a busy machine's core.
      const wait = { timeout: PROPERTY_TIMEOUT_MS / 3 };
      await expect.poll(() => body.hasAttribute('aria-busy'), wait).toBe(false);
      expect(body.querySelectorAll('.markdown-part').length).toBeGreaterThan(5);
      // Parts made before the detection was in are drawn again with their lines of it.
      const expected = highlightedLines(whole(text).querySelector('pre code').innerHTML);
      await expect.poll(() => highlightedLines(markup()), wait).toEqual(expected);
      expect(detect).toHaveBeenCalledTimes(1);
      expect(detect.mock.calls[0][0]).toBe(text.slice(4, -4));
    } finally {
      useDetector({ detectNow: (code) => hljs.highlightAuto(code).language ?? null,
        detect: (code) => new Promise((resolve) => setTimeout(() => resolve(hljs.highlightAuto(code).language ?? null), 0)) });
    }
  }, PROPERTY_TIMEOUT_MS);

  test.each([['paragraph', 'p'], ['quote', 'blockquote p']])('a %s: every line', (kind, selector) => {
    const text = generateLargeBlock(kind, SIZE);
    const expected = whole(text);
    const { body, parts } = drawn(text);
    expect(parts.length).toBeGreaterThan(5);
    expect(lines(body.querySelectorAll(selector))).toEqual(lines(expected.querySelectorAll(selector)));
    expect(body.querySelectorAll('.tag-link').length).toBe(expected.querySelectorAll('.tag-link').length);
  }, PROPERTY_TIMEOUT_MS);

  test('text around a large block is drawn as in the whole', () => {
    const text = `# Title\nintro line\n\n${generateLargeBlock('table', SIZE)}\n# After\n\nlast words`;
    const expected = whole(text);
    const { body } = drawn(text);
    expect(texts(body.querySelectorAll('td'))).toEqual(texts(expected.querySelectorAll('td')));
    expect(texts(body.querySelectorAll('h1'))).toEqual(['Title', 'After']);
    expect(body.textContent).toContain('last words');
  }, PROPERTY_TIMEOUT_MS);
});

describe('highlightedLines', () => {
  test.each([
    ['plain lines', 'a\nb\n\nc', ['a', 'b', '', 'c']],
    ['a span within a line', 'x <span class="k">if</span> y\nz', ['x <span class="k">if</span> y', 'z']],
    ['a span over lines', '<span class="c">/* a\nb */</span>\nc', ['<span class="c">/* a</span>', '<span class="c">b */</span>', 'c']],
    ['nested spans over lines', '<span class="s">"a<span class="e">\n</span>b"</span>',
      ['<span class="s">"a<span class="e"></span></span>', '<span class="s"><span class="e"></span>b"</span>']],
  ])('%s', (_, html, lines) => {
    const cut = highlightedLines(html);
    expect(cut).toEqual(lines);
    // Any run of lines is whole markup with the text of those lines.
    const element = document.createElement('code');
    element.innerHTML = cut.join('\n');
    const whole = document.createElement('code');
    whole.innerHTML = html;
    expect(element.textContent).toBe(whole.textContent);
  });
});
