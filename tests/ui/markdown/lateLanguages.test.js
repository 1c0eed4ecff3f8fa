// The highlighter's languages arrive after the page's first frame (render.js): code blocks drawn
// before show plain, and the same body is highlighted as usual once they are in. Here the
// highlighter is an instance of its own whose languages (JavaScript alone) arrive when the test
// lets them.
import { test, expect, vi } from 'vitest';

const languages = vi.hoisted(() => {
  let arrive;
  const arrived = new Promise((resolve) => {
    arrive = resolve;
  });
  return { arrive, arrived };
});

vi.mock('../../../ui/node_modules/highlight.js/es/core.js', async (importOriginal) => {
  const { default: shared } = await importOriginal();
  return { default: shared.newInstance() };
});

vi.mock('../../../ui/node_modules/highlight.js/es/index.js', async () => {
  await languages.arrived;
  const { default: core } = await import('../../../ui/node_modules/highlight.js/es/core.js');
  const { default: javascript } = await import('../../../ui/node_modules/highlight.js/es/languages/javascript.js');
  core.registerLanguage('javascript', javascript);
  return { default: core };
});

const { renderNoteBody, renderNoteBodySoon, loadLanguages } = await import('../../../ui/markdown/render.js');

const TEXT = 'Before:\n\n```javascript\nconst late = 1;\n```\n\n#tag';
const PLAIN = '<pre class="code-block"><button class="copy-button" title="Copy code">⧉</button>' +
  '<code class="hljs language-javascript">const late = 1;\n</code></pre>';
const HIGHLIGHTED = '<pre class="code-block"><button class="copy-button" title="Copy code">⧉</button>' +
  '<code class="hljs language-javascript"><span class="hljs-keyword">const</span> late = ' +
  '<span class="hljs-number">1</span>;\n</code></pre>';

test('code blocks show plain until the languages are in, then highlighted, and nothing plain is kept', async () => {
  expect(renderNoteBodySoon(TEXT)).toContain(PLAIN);
  expect(renderNoteBody(TEXT)).toContain(PLAIN);
  expect(renderNoteBodySoon(TEXT)).toContain(PLAIN);

  languages.arrive();
  await loadLanguages();
  const body = renderNoteBodySoon(TEXT);
  expect(body).toContain(HIGHLIGHTED);
  expect(body).toContain('<span class="tag-link" data-tag="#tag">#tag</span>');
  expect(renderNoteBody(TEXT)).toBe(body);
});
