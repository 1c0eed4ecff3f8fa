import { describe, test, expect, beforeAll, afterEach, vi } from 'vitest';
import hljs from '../../../ui/node_modules/highlight.js/es/index.js';
import { renderNoteBody, renderNoteBodySoon } from '../../../ui/markdown/render.js';

function dom(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content;
}

beforeAll(() => {
  hljs.highlightAuto('warm up');
}, 120000);

afterEach(() => {
  vi.useRealTimers();
});

describe('renderNoteBodySoon', () => {
  test.each([
    [''],
    ['plain #tag text'],
    ['```sql\nSELECT 1; -- labelled\n```'],
    ['`inline` and **bold** #x'],
  ])('gives the final HTML at once when no block needs detection: %j', (text) => {
    expect(renderNoteBodySoon(text)).toBe(renderNoteBody(text));
  });

  test.each([
    ['```\nconst soon = 1; // fenced #c\n```\n\n#after'],
    ['text\n\n    indented soon(2) #i\n'],
    ['```notalanguage\nselect * from soon3;\n```'],
  ])('shows plain code first, the highlighted body once detection ran: %j', async (text) => {
    vi.useFakeTimers();
    const first = renderNoteBodySoon(text);
    const finalHtml = renderNoteBody(text);
    const shown = dom(first);
    const expected = dom(finalHtml);
    // Same blocks, buttons, tag links and text; only the highlighter's spans are missing.
    expect(shown.querySelectorAll('[class^="hljs-"]').length).toBe(0);
    expect(shown.textContent).toBe(expected.textContent);
    expect(shown.querySelectorAll('pre.code-block > button.copy-button').length)
      .toBe(expected.querySelectorAll('pre.code-block > button.copy-button').length);
    expect([...shown.querySelectorAll('code')].map((c) => c.getAttribute('class')))
      .toEqual([...expected.querySelectorAll('code')].map((c) => c.getAttribute('class')));
    expect(shown.querySelectorAll('.tag-link').length).toBe(expected.querySelectorAll('.tag-link').length);

    await vi.runAllTimersAsync();
    expect(renderNoteBodySoon(text)).toBe(finalHtml);
  });

  test('escapes markup in code shown before detection', () => {
    const first = renderNoteBodySoon('```\n<img src=x onerror=alert(1)> & "q" soon4\n```');
    const code = dom(first).querySelector('code');
    expect(code.children.length).toBe(0);
    expect(code.textContent).toBe('<img src=x onerror=alert(1)> & "q" soon4\n');
  });
});
