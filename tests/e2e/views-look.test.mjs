// Rendered notes in the real program: code copying, links, hostile HTML, the
// dark theme across restarts, and screenshots of both themes.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFile } from 'node:fs/promises';
import { startApp } from './harness.mjs';
import {
  closeApp, click, setText, exists, pageAtRest, waitForElement, waitForMenuEvents, screenshotFolder, restartWithDocument,
} from './views-helpers.mjs';

let app;
let docPath;

const SECTIONS = [
  {
    id: 'deploy',
    title: 'Deploy checklist',
    content: 'Steps before each release #work/release\n\n1. Run the **test suite**\n2. Tag the build\n3. Update the [changelog](https://example.com/changelog)\n\n```bash\nnpm ci && npm run build\ngit tag -a v4.0.0 -m "release"\n```',
    tags: ['#ops', '#work/release'],
    timestamp: '12.12.2026 - 09:30',
  },
  {
    id: 'reading',
    title: 'Reading list',
    content: '> Simplicity is prerequisite for reliability.\n\n- *The Pragmatic Programmer*\n- `Designing Data-Intensive Applications`\n\n| Book | Status |\n|---|---|\n| SICP | reading |\n\n#books #ideas',
    tags: ['#books', '#ideas'],
    timestamp: '10.12.2026 - 18:05',
  },
  {
    id: 'hostile',
    title: 'Pasted HTML',
    content: 'Before <img src=x onerror=alert(1)> after\n\n<script>alert(2)</script>\n\n<a href="javascript:alert(3)">js link</a> and [local](#top)',
    tags: [],
    timestamp: '01.12.2026 - 08:00',
  },
];

before(async () => {
  app = await startApp();
  docPath = await restartWithDocument(app, 'notes.json', SECTIONS, '#section-hostile');
});

after(async () => {
  await closeApp(app);
});

test('a note with an event-handler image and a script shows no dialog and keeps neither', async () => {
  await waitForElement(app, '#section-hostile .markdown-body p', 'the hostile note drawn');
  assert.deepEqual(await pageAtRest(app), []);
  const facts = await app.execute(`
    const body = document.querySelector('#section-hostile .markdown-body');
    return {
      scripts: body.querySelectorAll('script').length,
      handlers: [...body.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length,
      jsLinks: [...body.querySelectorAll('a')].filter((a) => a.getAttribute('href')?.startsWith('javascript')).length,
    };`);
  assert.deepEqual(facts, { scripts: 0, handlers: 0, jsLinks: 0 });
});

test('clicking links in a note never navigates the page', async () => {
  const url = await app.webdriver('GET', '/url');
  await click(app, '#section-hostile .markdown-body a');
  await click(app, '#section-deploy .markdown-body a');
  await app.settle();
  assert.equal(await app.webdriver('GET', '/url'), url);
  assert.deepEqual(await pageAtRest(app), []);
  assert.equal(await exists(app, '#section-deploy'), true);
});

test('the copy button puts the code on the system clipboard', async () => {
  await app.execute(`document.querySelector('#section-deploy pre').scrollIntoView(); return null;`);
  await click(app, '#section-deploy .copy-button');
  assert.equal(await app.execute(`return document.querySelector('#section-deploy .copy-button').textContent;`), '✓');
  // Paste with a real key press into a multi-line field, which reads the system clipboard.
  await click(app, 'button[aria-label="New note"]');
  await click(app, '.body-input');
  await app.pressKeys('ctrl+v');
  const pasted = await app.waitFor(async () => app.execute(`return document.querySelector('.body-input').value;`),
    { what: 'the pasted text' });
  assert.equal(pasted, 'npm ci && npm run build\ngit tag -a v4.0.0 -m "release"\n');
  await click(app, '.compose-panel .btn-secondary');
  await app.waitFor(async () => app.execute(`return document.querySelector('.copy-button')?.textContent === '⧉';`),
    { what: 'the copy glyph back' });
});

// The list at its top, with the cards there drawn.
async function scrollToTopAndDraw() {
  await app.execute(`document.querySelector('.document-view').scrollTop = 0; return null;`);
  await app.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]));');
}

async function screenshot(name) {
  const dir = await screenshotFolder();
  const file = join(dir, name);
  await writeFile(file, await app.pageScreenshot());
  return file;
}

test('the dark theme follows the menu, is stored and survives a restart; screenshots of both themes', async () => {
  await scrollToTopAndDraw();
  const light = await screenshot('views-light.png');
  await click(app, 'button[aria-label="New note"]');
  await setText(app, '.body-input', 'A new note with #ideas');
  const lightCompose = await screenshot('views-light-compose.png');
  await click(app, '.compose-panel .btn-secondary');
  assert.equal(await app.execute('return document.body.classList.contains("dark-mode");'), false);

  assert.equal(await app.emit('dark-mode-toggle'), true);
  await app.waitFor(() => app.execute('return document.body.classList.contains("dark-mode");'), { what: 'dark mode' });
  assert.equal(await app.execute('return localStorage.getItem("jottique-dark-mode");'), 'true');
  await click(app, 'button[aria-label="New note"]');
  await setText(app, '.body-input', 'A new note with #ideas');
  await click(app, '#section-reading .edit-btn');
  // The main area fades to the dark background.
  await app.waitFor(async () => (await app.execute(
    'return getComputedStyle(document.querySelector(".main-area")).backgroundColor;')) === 'rgb(27, 31, 35)',
  { what: 'the dark background' });
  const darkEdit = await screenshot('views-dark-edit.png');
  await click(app, '.compose-panel .btn-secondary');
  await click(app, '.note-editor .cancel-btn');
  await scrollToTopAndDraw();
  const dark = await screenshot('views-dark.png');

  await app.restart();
  await waitForElement(app, '#section-deploy', 'the restored document');
  assert.equal(await app.execute('return document.body.classList.contains("dark-mode");'), true);
  await waitForMenuEvents(app);
  await app.emit('dark-mode-toggle');
  await app.waitFor(async () => !(await app.execute('return document.body.classList.contains("dark-mode");')),
    { what: 'light mode again' });
  assert.equal(await app.execute('return localStorage.getItem("jottique-dark-mode");'), 'false');
  console.log(`screenshots: ${light} ${lightCompose} ${dark} ${darkEdit}`);
});
