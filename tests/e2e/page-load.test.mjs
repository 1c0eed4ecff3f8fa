// What the page loads at start and later: the note list with the Markdown stack, and the
// grammars of the languages shown, arrive after the first frame (unlabelled blocks are detected
// in a worker) and the code blocks drawn before them are highlighted once they are in; the copy
// button's symbols come from the font the page brings (screenshots of it in both themes).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { closeApp, screenshotFolder, restartWithDocument } from './views-helpers.mjs';

let app;

const SECTIONS = [
  {
    id: 'labelled',
    title: 'Labelled code',
    content: 'Set a constant:\n\n```javascript\nconst answer = 42;\n```',
    tags: [],
    timestamp: '12.12.2026 - 09:30',
  },
  {
    id: 'unlabelled',
    title: 'Unlabelled code',
    content: '```\n#include <stdio.h>\nint main(void) { printf("hi\\n"); return 0; }\n```',
    tags: [],
    timestamp: '11.12.2026 - 09:30',
  },
];

before(async () => {
  app = await startApp();
  await restartWithDocument(app, 'notes.json', SECTIONS, '#section-unlabelled .copy-button');
});

after(async () => {
  await closeApp(app);
});

test('the languages are not in the first script of the page, and the blocks are highlighted as before', async () => {
  const code = (id) => app.execute(`return document.querySelector('#section-${id} pre code')?.innerHTML ?? null;`, id);
  await app.waitFor(async () => (await code('labelled'))?.includes('hljs-'), { what: 'the labelled block highlighted' });
  assert.equal(await code('labelled'),
    '<span class="hljs-keyword">const</span> answer = <span class="hljs-number">42</span>;\n');
  await app.waitFor(async () => (await code('unlabelled'))?.includes('hljs-'), { what: 'the unlabelled block detected' });
  assert.match(await code('unlabelled'), /<span class="hljs-meta">#<span class="hljs-keyword">include<\/span>/);
  // Neither the highlighter nor its grammars are in the script the document names: the core
  // comes with the note list after the first frame, each grammar later in a script of its own
  // (names of the first and the last language).
  const entry = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    fetch(document.querySelector('script[type=module]').src).then((r) => r.text())
      .then((text) => done({ core: text.includes('highlightAuto'), grammars: /"1C:Enterprise"|"Zephir"/.test(text) }),
            (error) => done(String(error)));`);
  assert.deepEqual(entry, { core: false, grammars: false });
});

test('the copy button shows its symbols in the font the page brings, in both themes', async () => {
  const fontFaces = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const button = document.querySelector('#section-labelled .copy-button');
    Promise.all([document.fonts.load('14px "Jottique Symbols"', '\\u29C9'),
                 document.fonts.load('14px "Jottique Symbols"', '\\u2713')])
      .then((sets) => done({
        family: getComputedStyle(button).fontFamily,
        loaded: sets.map((faces) => faces.filter((face) => face.status === 'loaded').length),
      }), (error) => done(String(error)));`);
  assert.deepEqual(fontFaces, { family: '"Jottique Symbols", monospace', loaded: [1, 1] });

  const dir = await screenshotFolder();
  const shots = [];
  for (const theme of ['light', 'dark']) {
    if (theme === 'dark') {
      assert.equal(await app.emit('dark-mode-toggle'), true);
      await app.waitFor(() => app.execute('return document.body.classList.contains("dark-mode");'), { what: 'dark' });
    }
    // Shown as on hover, at its size and in its place, once drawn so.
    await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const pre = document.querySelector('#section-labelled pre');
      pre.scrollIntoView({ block: 'center' });
      Object.assign(pre.querySelector('.copy-button').style, { transition: 'none', opacity: '1' });
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));`);
    shots.push(await app.screenshot(join(dir, `copy-button-${theme}.png`)));
  }
  console.log(`screenshots: ${shots.join(' ')}`);
});
