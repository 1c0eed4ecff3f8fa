// A long note drawn in parts shows, once done, exactly what drawing the whole body at once shows,
// wherever the text is cut: the tests cut it at every place the drawing may (windows of one
// character end at the first possible cut) and at the sizes it picks itself.
import { describe, test, expect, beforeAll } from 'vitest';
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import hljs from '../../../ui/node_modules/highlight.js/es/index.js';
import { drawBodyInParts, drawsInParts } from '../../../ui/markdown/bodyInParts.js';
import { renderMarkdown, linkifyTags } from '../../../ui/markdown/render.js';
import { generateLongNote, LONG_NOTE_END } from '../../../bench/generate-notes.mjs';
import { SEED, PROPERTY_TIMEOUT_MS, hostileMarkdown, betweenRuns } from '../properties/hostile.js';

beforeAll(() => {
  hljs.highlightAuto('warm up');
}, 120000);

/**
 * What the card body shows for the whole text drawn at once (renderNoteBody's HTML, without
 * keeping it), with every language detected, which lets drawing in parts find the detections.
 */
function whole(text) {
  const body = document.createElement('div');
  body.innerHTML = linkifyTags(renderMarkdown(text));
  return body.innerHTML;
}

/** What the blocks in the page hold. */
function shown(body) {
  return [...body.children].filter((child) => child.classList.contains('markdown-part')).map((part) => part.innerHTML).join('');
}

// Without layout (jsdom), a drawn block is as high as a tenth of its HTML's length.
const measure = (element) => ({ height: 10 + Math.round(element.innerHTML.length / 10) });
// A view that takes in every block.
const everything = () => ({ top: 0, bottom: 1e12 });

/**
 * Draws `text` in parts, running every step at once; gives the card body, the step count and
 * the drawing.
 */
function drawNow(text, options) {
  const body = document.createElement('div');
  const queue = [];
  const drawing = drawBodyInParts(body, text, (run) => {
    queue.push(run);
    return () => {};
  }, { view: everything, measure, ...options });
  let steps = 0;
  while (queue.length > 0) {
    queue.shift()();
    steps += 1;
  }
  return { body, steps, drawing };
}

/** What the blocks in the page show when every one is in (the parts' HTML, parsed). */
function drawnHtml(text, options) {
  const { body, drawing } = drawNow(text, options);
  const parsed = document.createElement('div');
  parsed.innerHTML = drawing.html();
  expect(shown(body)).toBe(parsed.innerHTML);
  return shown(body);
}

// Blocks whose meaning reaches past a blank line, or whose HTML leaves the parser somewhere
// other than where it starts, next to ordinary ones.
const BLOCKS = [
  'Some text #tag and *em* and `code`.', 'Line one\nline two', 'Title\n===', 'Sub\n---', '# Heading', '---',
  '```\ncode\n\nmore code\n```', '```js\nlet a = 1;\n```', '```\nunclosed fence\n\nstill code', '~~~\ntilde\n\n~~~',
  '````\n```\ninner\n````', '    indented code\n\n    more', '> quote\n> more', '> quote\nlazy', '- a\n- b',
  '- a\n\n- b', '1. one\n2. two', '1. one\n\n   para', '- [ ] task\n- [x] done', '* star', '+ plus',
  '- nested\n  - inner\n\n  more', '| a | b |\n|---|---|\n| 1 | 2 |', '<div>\nhtml block\n</div>', '<div>', '</div>',
  '<details>\n<summary>s</summary>', '</details>', '<!-- comment\n\nstill comment -->', '<!-- unclosed comment',
  '<script>alert(1)\n\n</script>', '<pre>\npre text\n\nmore\n</pre>', '<textarea>\na\n\nb</textarea>',
  '<b>bold open', 'text </b> close', '<span>x</span>', '<table><tr><td>x', '</td></tr></table>', '<p>para',
  '<svg><circle/>', '</svg>', '<template>t', '</template>', '<select><option>a', '<style>p{}</style>', '<xmp>raw',
  '<plaintext>', '<a href="x">link', '</a>', '<title>t', '<img src=x onerror=alert(1)>', '[a]: /url',
  '[b]: /url "title"', '[c]: /url "title\n\nspanning"', '[d]: /url (paren\n\ntitle)',
  'see [a] and [b][] and [c] and [d] and [e]', '[e]: /e', '[A]: /first-wins', '![img](data:image/png;base64,QUJD)',
  '[link](http://x.y/(a)) http://auto.link www.x.y', '&amp; &#35;ent &lt;', '#tag-at-start', '2024-01-01 log line',
  '12. a list?', '1234567890. no list', '\tTab start', '=== equals', '-not a list', '*emphasis*', '<?php x ?>',
  '<![CDATA[ x ]]>',
];

describe('drawBodyInParts', () => {
  test.each([
    ['a fence holding blank lines', 'intro\n\n```\ncode\n\nmore\n\n```\n\nafter'],
    ['a fence never closed', 'intro\n\n```\ncode\n\nstill code\n\nand more'],
    ['a loose list', 'intro\n\n- a\n\n- b\n\n  continued\n\nafter'],
    ['a definition used before it is written', 'see [the site] and [x][site]\n\n---\n\n[site]: https://x.org "Title\n\nover a blank line"'],
    ['the first of two definitions of a label', '[a]\n\n[a]: /first\n\n[a]: /second'],
    ['an HTML comment over blank lines', 'intro\n\n<!-- note\n\nhidden -->\n\nafter'],
    ['an element of raw HTML left open', '<div class="box">\n\ninside *md*\n\nstill inside'],
    ['formatting left open before a new block', 'a <b>bold\n\nnext paragraph\n\nthird'],
    ['an open link, which stops automatic links in later blocks', '<a href="x">open\n\nhttp://no.auto.link\n\nwww.x.org'],
    ['a title element, whose text runs to the end', 'intro\n\n[x]: /d\n\n<title>t\n\n# not a heading'],
    ['a table left open', 'intro\n\n<table><tr><td>cell\n\n- list inside\n\nmore'],
  ])('draws %s as the whole body, cut anywhere', (_, text) => {
    const expected = whole(text);
    expect(drawnHtml(text, { windowSize: 1 })).toBe(expected);
  });

  test('draws any sequence of blocks as the whole body, cut anywhere', async () => {
    const separator = fc.constantFrom('\n', '\n\n', '\n\n\n', '\n \n');
    const documents = fc.array(fc.tuple(fc.constantFrom(...BLOCKS), separator), { minLength: 1, maxLength: 10 })
      .map((blocks) => blocks.map(([text, after]) => text + after).join(''));
    await fc.assert(
      fc.asyncProperty(documents, async (text) => {
        await betweenRuns();
        const expected = whole(text);
        expect(drawnHtml(text, { windowSize: 1 })).toBe(expected);
      }),
      { seed: SEED, numRuns: 250 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('draws hostile Markdown as the whole body, cut anywhere', async () => {
    // Texts it never draws in parts (drawsInParts) are left out.
    const inParts = hostileMarkdown.filter((text) => !/<!doctype|<frameset|<form|<\/body|<\/html/i.test(text));
    await fc.assert(
      fc.asyncProperty(inParts, async (text) => {
        await betweenRuns();
        const expected = whole(text);
        expect(drawnHtml(text, { windowSize: 1 })).toBe(expected);
      }),
      { seed: SEED + 2, numRuns: 250 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('draws a long note in many steps, windows sized by their time, as the whole body', () => {
    const text = generateLongNote(200000);
    const expected = whole(text);
    const { body, steps } = drawNow(text);
    expect(steps).toBeGreaterThan(5);
    expect(body.querySelectorAll('.markdown-part').length).toBeGreaterThan(1);
    expect(shown(body)).toBe(expected);
  }, PROPERTY_TIMEOUT_MS);

  test('shows unlabelled code plain, then draws its part again once the language is detected', async () => {
    const text = `${'A paragraph of text.\n\n'.repeat(40)}\`\`\`\nSELECT part_drawn_again FROM later;\n\`\`\`\n\nend`;
    const body = document.createElement('div');
    drawBodyInParts(body, text, (run) => {
      const timer = setTimeout(run, 0);
      return () => clearTimeout(timer);
    }, { windowSize: 64, view: everything, measure });
    await expect.poll(() => body.hasAttribute('aria-busy'), { timeout: 20000 }).toBe(false);
    const plain = shown(body);
    expect(plain).toContain('<code>SELECT part_drawn_again FROM later;');
    const expected = whole(text);
    expect(expected).not.toBe(plain);
    // Detection runs in slices after frames, and drawing the part again is queued after it.
    await expect.poll(() => shown(body), { timeout: 20000 }).toBe(expected);
  }, PROPERTY_TIMEOUT_MS);

  test('is busy until every part is made, and draws a body it finished again without converting it', () => {
    const text = `${generateLongNote(40000)}\n\nkept-${Math.random()}`;
    const expected = whole(text);
    const first = drawNow(text, { windowSize: 500 });
    expect(first.steps).toBeGreaterThan(10);
    expect(first.body.hasAttribute('aria-busy')).toBe(false);
    const again = drawNow(text, { windowSize: 500 });
    expect(again.steps).toBe(0);
    expect(again.body.hasAttribute('aria-busy')).toBe(false);
    expect(shown(again.body)).toBe(expected);
  }, PROPERTY_TIMEOUT_MS);

  test('does nothing more once stopped', () => {
    const body = document.createElement('div');
    const queue = [];
    const { stop } = drawBodyInParts(body, generateLongNote(30000), (run) => {
      queue.push(run);
      return () => queue.splice(queue.indexOf(run), 1);
    }, { windowSize: 1000, view: everything, measure });
    for (let i = 0; i < 4; i += 1) queue.shift()();
    const drawn = body.innerHTML;
    stop();
    expect(queue).toEqual([]);
    expect(body.innerHTML).toBe(drawn);
    expect(body.getAttribute('aria-busy')).toBe('true');
  });

  test('puts in the page only the blocks near the view, with gaps as high as the rest', () => {
    const text = generateLongNote(200000, 7);
    let view = { top: 0, bottom: 500 };
    const { body, drawing } = drawNow(text, { view: () => view });
    const blocks = () => [...body.querySelectorAll('.markdown-part')];
    const gaps = () => [...body.querySelectorAll('.markdown-gap')].map((gap) => parseFloat(gap.style.height));
    const height = () => gaps().reduce((sum, h) => sum + h, 0) +
      blocks().reduce((sum, block) => sum + measure(block).height, 0);
    expect(blocks().length).toBeGreaterThan(0);
    expect(blocks().length).toBeLessThan(6);
    expect(blocks()[0].classList.contains('first-part')).toBe(true);
    expect(body.textContent).toContain('Part 1\n');
    expect(body.textContent).not.toContain(LONG_NOTE_END);
    const total = height();
    const firstBlock = blocks()[0].innerHTML;
    expect(gaps()[0]).toBe(0);

    // Scrolled to the middle: blocks from there come in, the first goes; gaps above and below.
    view = { top: total / 2, bottom: total / 2 + 500 };
    window.dispatchEvent(new Event('scroll'));
    expect(blocks().length).toBeGreaterThan(0);
    expect(blocks().length).toBeLessThan(8);
    expect(body.textContent).not.toContain('Part 1\n');
    expect(body.textContent).not.toContain(LONG_NOTE_END);
    const [above, below] = gaps();
    expect(above).toBeGreaterThan(total / 4);
    expect(below).toBeGreaterThan(total / 4);
    // What is in the page is the parts' HTML from there.
    expect(drawing.html()).toContain(blocks()[0].innerHTML.slice(0, 200));

    // Back at the start: the first block drawn again from its parts.
    view = { top: 0, bottom: 500 };
    window.dispatchEvent(new Event('scroll'));
    expect(blocks()[0].innerHTML).toBe(firstBlock);
    expect(body.textContent).not.toContain(LONG_NOTE_END);
    expect(gaps()[0]).toBe(0);
  }, PROPERTY_TIMEOUT_MS);
});

describe('making parts on demand', () => {
  /** Draws `text` with the view at `view()`, running every step but the idle ones, which wait in `idle`. */
  function drawLexedOnly(text, view, options = {}) {
    const body = document.createElement('div');
    document.body.append(body);
    const queue = [];
    const idle = [];
    const drawing = drawBodyInParts(body, text, (run) => {
      queue.push(run);
      return () => {};
    }, {
      view, measure, ...options,
      idle: (run) => {
        idle.push(run);
        return () => idle.splice(idle.indexOf(run), 1);
      },
    });
    while (queue.length > 0) queue.shift()();
    return { body, drawing, idle };
  }

  const lastMark = (name) => performance.getEntriesByName(name).at(-1)?.detail;

  test('makes a part far from the view only when it comes near, or when the page is idle', () => {
    performance.clearMarks();
    const text = generateLongNote(200000, 11);
    let view = { top: 0, bottom: 500 };
    // Windows of a fixed size: sized by their time, how many parts there are would depend on the clock.
    const { body, idle } = drawLexedOnly(text, () => view, { windowSize: 2000 });
    // Lexed and cut to its end: no longer busy, the start shown, most parts not made.
    expect(body.hasAttribute('aria-busy')).toBe(false);
    expect(body.textContent).toContain('Part 1\n');
    const drawn = lastMark('jottique-body-drawn');
    expect(drawn.parts).toBeGreaterThan(20);
    expect(drawn.made).toBeLessThan(drawn.parts / 4);
    expect(lastMark('jottique-body-made')).toBeUndefined();

    // A jump to the end shows the end at once, made then.
    const total = [...body.children].reduce((sum, child) => sum + (parseFloat(child.style.height) || measure(child).height), 0);
    view = { top: total - 500, bottom: total };
    window.dispatchEvent(new Event('scroll'));
    expect(body.textContent).toContain(LONG_NOTE_END);
    expect(body.querySelector('.last-part')).not.toBeNull();

    // The rest is made in idle turns (how many a turn makes depends on the clock).
    expect(idle.length).toBe(1);
    let turns = 0;
    while (idle.length > 0 && turns < 10000) {
      idle.shift()();
      turns += 1;
    }
    const made = lastMark('jottique-body-made');
    expect(made.made).toBe(made.parts);
    body.remove();
  }, PROPERTY_TIMEOUT_MS);

  test('parts made in any order are the whole body', async () => {
    const texts = fc.array(fc.tuple(fc.constantFrom(...BLOCKS), fc.constantFrom('\n\n', '\n\n\n')), { minLength: 1, maxLength: 12 })
      .map((blocks) => blocks.map(([block, after]) => block + after).join(''));
    await fc.assert(
      fc.asyncProperty(texts, fc.array(fc.double({ min: 0, max: 1, noNaN: true }), { maxLength: 6 }), async (text, stops) => {
        await betweenRuns();
        const expected = whole(text);
        // Small blocks (a line or two each), views of a line: each jump makes a part or two.
        let view = { top: 0, bottom: 1 };
        const { body, drawing, idle } = drawLexedOnly(text, () => view, { windowSize: 1, blockChars: 1 });
        for (const stop of stops) {
          const total = [...body.children].reduce((sum, child) => sum + (parseFloat(child.style.height) || measure(child).height), 0);
          view = { top: stop * total, bottom: stop * total + 1 };
          window.dispatchEvent(new Event('scroll'));
        }
        while (idle.length > 0) idle.shift()();
        view = everything();
        window.dispatchEvent(new Event('scroll'));
        expect(shown(body)).toBe(expected);
        const parsed = document.createElement('div');
        parsed.innerHTML = drawing.html();
        expect(parsed.innerHTML).toBe(expected);
        drawing.stop();
        body.remove();
      }),
      { seed: SEED + 3, numRuns: 150 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test.each([300, 1000, 3000, 8000])('shows the last block, however short, when scrolled to the end (windows of %i)', (windowSize) => {
    // The end as the page lays it out: gaps and drawn blocks added up (the body must be in the
    // document, or no block is ever measured and the gaps keep the estimates).
    let view = { top: 0, bottom: 500 };
    const { body, drawing } = drawLexedOnly(generateLongNote(100000, 3), () => view, { windowSize });
    for (let i = 0; i < 3; i += 1) {
      const total = [...body.children].reduce((sum, child) => sum + (parseFloat(child.style.height) || measure(child).height), 0);
      view = { top: total - 500, bottom: total };
      window.dispatchEvent(new Event('scroll'));
    }
    expect(body.textContent).toContain(LONG_NOTE_END);
    drawing.stop();
    body.remove();
  }, PROPERTY_TIMEOUT_MS);
});

describe('drawsInParts', () => {
  const long = generateLongNote(40000);

  test.each([
    ['a short note', 'short #note', false],
    ['a long note', long, true],
    ['a long note with a document type', `<!DOCTYPE html>\n\n${long}`, false],
    ['a long note with a frameset', `${long}\n\n<frameset cols="50%">`, false],
    ['a long note with a form', `${long}\n\n<form action="x">`, false],
    ['a long note that ends its body', `${long}\n\n</body>after`, false],
    ['a value that is not text', 42, false],
  ])('%s: %s', (_, text, inParts) => {
    expect(drawsInParts(text)).toBe(inParts);
  });
});
