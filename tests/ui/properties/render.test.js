// Rendering with random and hostile Markdown: it never throws, and what it produces never carries
// anything that runs script (script elements, event handlers, script URLs), also after a second
// parse of the markup.
import { describe, test, expect } from 'vitest';
// Tests live outside the page project, so its packages are reached by path.
import fc from '../../../ui/node_modules/fast-check/lib/fast-check.js';
import { renderMarkdown, renderNoteBody, linkifyTags, addCopyButtons } from '../../../ui/markdown/render.js';
import {
  SEED, PROPERTY_TIMEOUT_MS, XSS_PAYLOADS, hostileMarkdown, deepMarkdown, anyText, scriptRisks, betweenRuns,
} from './hostile.js';

function expectSafe(text, html) {
  expect(typeof html).toBe('string');
  const risks = scriptRisks(html);
  if (risks.length > 0) throw new Error(`rendering ${JSON.stringify(text)} kept ${risks.join(', ')}:\n${html}`);
}

describe('the safety check itself', () => {
  test.each([
    ['<script>alert(1)</script>', '<script> element'],
    ['<img src=x onerror=alert(1)>', 'onerror handler on <img>'],
    ['<a href=" JaVa\tScRiPt:alert(1)">x</a>', 'href=" JaVa\tScRiPt:alert(1)" on <a>'],
    ['<iframe srcdoc="x"></iframe>', 'srcdoc on <iframe>'],
    ['<template><svg onload=alert(1)></svg></template>', 'onload handler on <svg>'],
  ])('finds the risk in %s', (html, risk) => {
    expect(scriptRisks(html)).toContain(risk);
  });

  test('finds nothing in plain rendered Markdown', () => {
    expect(scriptRisks('<p><a href="https://x.org">x</a> <img src="data:image/png;base64,AA==">#t</p>')).toEqual([]);
  });
});

describe('renderMarkdown and renderNoteBody', () => {
  test.each(XSS_PAYLOADS.map((payload) => [payload]))('known payload is rendered harmless: %s', (payload) => {
    expectSafe(payload, renderMarkdown(payload));
    expectSafe(payload, renderNoteBody(payload));
    // Wrapped in prose, lists and headings, the same payload must stay harmless.
    const wrapped = `## Title #tag\n\nSome *text* ${payload} more\n\n- ${payload}\n> ${payload}`;
    expectSafe(wrapped, renderNoteBody(wrapped));
  }, PROPERTY_TIMEOUT_MS);

  // The sanitiser gives no tree for markup that replaces the document's body with a frameset.
  test.each([
    ['<frameset>'],
    ['  <frameset>'],
    ['<div><frameset cols="50%">'],
    ['<frameset></frameset>\n\nafter #tag'],
  ])('a note that starts a frameset renders without an exception: %j', (text) => {
    expectSafe(text, renderMarkdown(text));
    expectSafe(text, renderNoteBody(text));
  });

  test('hostile Markdown never throws and never renders script', async () => {
    await fc.assert(
      fc.asyncProperty(hostileMarkdown, async (text) => {
        await betweenRuns();
        expectSafe(text, renderMarkdown(text));
        expectSafe(text, renderNoteBody(text));
      }),
      { seed: SEED, numRuns: 300 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('any text renders without an exception', async () => {
    await fc.assert(
      fc.asyncProperty(anyText, async (text) => {
        await betweenRuns();
        expectSafe(text, renderMarkdown(text));
        expectSafe(text, renderNoteBody(text));
      }),
      { seed: SEED, numRuns: 300 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('values that are not text give no exception beyond a type error', () => {
    for (const value of [undefined, null, '', 0, 5, true, {}, [], ['## x']]) {
      for (const render of [renderMarkdown, renderNoteBody]) {
        try {
          expectSafe(value, String(render(value)));
        } catch (error) {
          expect(error).toBeInstanceOf(TypeError);
        }
      }
    }
  });

  test('lists and quotes are never built more than 100 levels deep', async () => {
    const deepest = (html) => {
      const template = document.createElement('template');
      template.innerHTML = html;
      let most = 0;
      for (const element of template.content.querySelectorAll('li, blockquote')) {
        let depth = 0;
        for (let e = element; e; e = e.parentElement) if (/^(UL|OL|BLOCKQUOTE)$/.test(e.nodeName)) depth += 1;
        most = Math.max(most, depth);
      }
      return most;
    };
    await fc.assert(
      fc.asyncProperty(deepMarkdown, async (text) => {
        await betweenRuns();
        const depth = deepest(renderNoteBody(text));
        if (depth > 100) throw new Error(`${JSON.stringify(text.slice(0, 80))}… was built ${depth} levels deep`);
      }),
      { seed: SEED + 3, numRuns: 40 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('the marks of character references never show in what is rendered', () => {
    const C1 = /[\u0080-\u009f]/;
    fc.assert(
      fc.property(hostileMarkdown, (text) => {
        if (C1.test(text) || /&#(0*1[2-5][0-9]|x0*[89][0-9a-f])/i.test(text)) return;
        for (const html of [renderMarkdown(text), renderNoteBody(text)]) {
          if (C1.test(html)) throw new Error(`rendering ${JSON.stringify(text)} kept a mark:\n${html}`);
        }
      }),
      { seed: SEED + 2, numRuns: 300 },
    );
  }, PROPERTY_TIMEOUT_MS);

  test('tag links and copy buttons added to sanitised HTML keep it harmless', async () => {
    await fc.assert(
      fc.asyncProperty(hostileMarkdown, async (text) => {
        await betweenRuns();
        const html = renderMarkdown(text);
        expectSafe(text, linkifyTags(html));
        expectSafe(text, addCopyButtons(html));
      }),
      { seed: SEED + 1, numRuns: 150 },
    );
  }, PROPERTY_TIMEOUT_MS);
});
