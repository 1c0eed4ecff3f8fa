// The note views in the real program: composing, saving through the native
// dialog, editing, deleting and undoing, searching, tags, sorting, recent
// documents. Every step is checked in the files on disk as well as on screen.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFile, mkdir, rename, rm, writeFile } from 'node:fs/promises';
import { startApp } from './harness.mjs';
import {
  closeApp, click, clickText, typeInto, setText, count, texts, exists, waitForElement, waitForNoElement, waitForMenuEvents,
  answerFileDialog, waitForFile, writeDocument, screenshotFolder,
} from './views-helpers.mjs';

let app;
let docPath;

before(async () => {
  app = await startApp();
  docPath = join(app.home, 'docs', 'notes.json');
  // The save dialog chooses within folders that exist.
  await mkdir(join(app.home, 'docs'));
});

after(async () => {
  await closeApp(app);
});

// Screenshots here are only for a look at the views; one that fails does not fail the test.
async function screenshot(name) {
  await app.screenshot(join(await screenshotFolder(), name)).catch(() => {});
}

function parse(text) {
  return JSON.parse(text);
}

// The document text is JSON laid out with two-space indentation and no final line end.
function assertDocumentText(text) {
  assert.equal(text, JSON.stringify(JSON.parse(text), null, 2));
}

test('an untitled document shows the empty state and loads nothing from off the machine', async () => {
  await waitForMenuEvents(app);
  assert.equal(await exists(app, '.empty-state'), true);
  assert.deepEqual(await texts(app, '.empty-state h3'), ['No notes yet']);
  await screenshot('views-empty.png');
  const foreign = await app.execute(`
    return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith('jottique://'));`);
  assert.deepEqual(foreign, []);
  // The bundled fonts are in use.
  const fonts = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => done([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family)));`);
  assert.ok(fonts.some((f) => f.includes('Lora')), fonts.join());
  assert.ok(fonts.some((f) => f.includes('Font Awesome')), fonts.join());
});

test('composing a note in an untitled document saves it through the save dialog', async () => {
  await click(app, 'button[aria-label="New note"]');
  await waitForElement(app, '.compose-panel');
  assert.equal(await app.execute('return document.activeElement.className.includes("body-input");'), true);
  await typeInto(app, '.header-input', 'Deploy checklist');
  await setText(app, '.body-input', 'Steps before each release #work/release\n\n```bash\nnpm ci && npm run build\n```');
  await typeInto(app, '.tag-text-input', 'Ops\uE007', { clear: false });
  await click(app, '.btn-primary');

  await answerFileDialog(app, 'Save File', docPath);

  const text = await waitForFile(app, docPath, () => true, 'the saved document');
  assertDocumentText(text);
  const doc = parse(text);
  assert.equal(doc.version, '1.0');
  assert.equal(doc.sections.length, 1);
  const [section] = doc.sections;
  assert.deepEqual(Object.keys(section), ['id', 'title', 'content', 'tags', 'timestamp']);
  assert.equal(section.title, 'Deploy checklist');
  assert.equal(section.content, 'Steps before each release #work/release\n\n```bash\nnpm ci && npm run build\n```');
  assert.deepEqual(section.tags, ['#ops', '#work/release']);
  assert.match(section.timestamp, /^\d\d\.\d\d\.\d{4} - \d\d:\d\d$/);

  await waitForNoElement(app, '.compose-panel', 'the compose panel to close');
  await waitForElement(app, `#section-${section.id}`);
  assert.deepEqual(await texts(app, '.note-card h2'), ['Deploy checklist']);
  const appFolder = app.appFolder;
  assert.equal(await readFile(join(appFolder, 'last_opened.txt'), 'utf8'), docPath);
  assert.deepEqual(JSON.parse(await readFile(join(appFolder, 'recent_files.json'), 'utf8')), [docPath]);
});

test('an edit is saved at once and restored after a restart', async () => {
  const [id] = parse(await readFile(docPath, 'utf8')).sections.map((s) => s.id);
  await click(app, `#section-${id} .edit-btn`);
  await waitForElement(app, `#section-${id}.note-editor`);
  assert.equal(await app.execute('return document.activeElement.classList.contains("edit-title");'), true);
  await typeInto(app, '.edit-title', 'Release checklist');
  // Ctrl+Enter in the title field saves.
  await typeInto(app, '.edit-title', '\uE009\uE007\uE009', { clear: false });
  const text = await waitForFile(app, docPath, (t) => t.includes('Release checklist'), 'the edit on disk');
  assertDocumentText(text);
  assert.equal(parse(text).sections[0].title, 'Release checklist');

  await app.restart();
  await waitForElement(app, `#section-${id}.note-card`, 'the restored note');
  assert.deepEqual(await texts(app, '.note-card h2'), ['Release checklist']);
  await waitForMenuEvents(app);
});

test('deleting takes two clicks and undo puts the note back, each saved', async () => {
  // Two more notes through the document file itself, then restart to load them.
  const doc = parse(await readFile(docPath, 'utf8'));
  doc.sections.push(
    { id: 'older1', title: 'Reading list', content: '> Simplicity is prerequisite for reliability.\n\n#books #ideas', tags: ['#books', '#ideas'], timestamp: '01.01.2026 - 09:00' },
    { id: 'older2', title: 'Idea', content: 'Make the sidebar collapsible #ideas/product', tags: ['#ideas/product'], timestamp: '02.01.2026 - 09:00' },
  );
  await writeDocument(docPath, doc.sections);
  await app.restart();
  await waitForElement(app, '#section-older2');
  await waitForMenuEvents(app);

  await click(app, '#section-older1 .delete-btn');
  assert.equal(await exists(app, '#section-older1 .delete-btn.confirming'), true);
  await click(app, '#section-older1 .delete-btn');
  await waitForNoElement(app, '#section-older1');
  let text = await waitForFile(app, docPath, (t) => !t.includes('older1'), 'the delete on disk');
  assert.deepEqual(parse(text).sections.map((s) => s.id).slice(1), ['older2']);

  await click(app, '.footer-btn[title="Undo delete"]');
  await waitForElement(app, '#section-older1');
  text = await waitForFile(app, docPath, (t) => t.includes('older1'), 'the undo on disk');
  // Restored at the end of the document.
  assert.deepEqual(parse(text).sections.map((s) => s.id).slice(1), ['older2', 'older1']);
  assertDocumentText(text);
  assert.equal(await exists(app, '.footer-btn'), false);
});

test('the search narrows the list and the count', async () => {
  await typeInto(app, '.search-input', 'READING');
  await app.waitFor(async () => (await count(app, '.note-card')) === 1, { what: 'one note to match' });
  assert.deepEqual(await texts(app, '.note-card h2'), ['Reading list']);
  assert.deepEqual(await texts(app, '.nav-btn:first-child .count'), ['1']);
  await typeInto(app, '.search-input', 'zzz-nothing');
  await app.waitFor(async () => (await count(app, '.note-card')) === 0, { what: 'no note to match' });
  assert.equal(await exists(app, '.empty-state'), false);
  await app.execute(`const s = document.querySelector('.search-input'); s.value = ''; s.dispatchEvent(new Event('input', { bubbles: true })); return null;`);
  await app.waitFor(async () => (await count(app, '.note-card')) === 3, { what: 'all notes back' });
});

test('a tag chosen in the tag tree filters the notes; All Notes clears it', async () => {
  await click(app, '.nav-btn:nth-child(2)');
  await waitForElement(app, '.tag-section .tag-item');
  assert.deepEqual(await texts(app, '.tag-item .tag-name'), ['ops', 'work', 'release', 'ideas', 'product', 'books']);
  await clickText(app, '.tag-item .tag-btn', 'ideas');
  await screenshot('views-tags.png');
  await app.waitFor(async () => (await count(app, '.note-card')) === 2, { what: 'the #ideas notes' });
  assert.deepEqual((await texts(app, '.note-card h2')).sort(), ['Idea', 'Reading list']);
  await click(app, '.nav-btn:nth-child(1)');
  await app.waitFor(async () => (await count(app, '.note-card')) === 3, { what: 'all notes back' });
});

test('the sort button flips the order of the notes, not the file', async () => {
  const before = await readFile(docPath, 'utf8');
  const newestFirst = await texts(app, '.note-card h2');
  assert.deepEqual(newestFirst.slice(1), ['Idea', 'Reading list']);
  await click(app, 'button[aria-label="Sort notes"]');
  await app.waitFor(async () => (await texts(app, '.note-card h2'))[0] === 'Reading list', { what: 'oldest first' });
  assert.deepEqual(await texts(app, '.note-card h2'), [...newestFirst].reverse());
  assert.equal(await readFile(docPath, 'utf8'), before);
  await click(app, 'button[aria-label="Sort notes"]');
});

test('a document opened through the dialog joins the recent list; a recent one opens again', async () => {
  const otherPath = join(app.home, 'other', 'ideas.json');
  await mkdir(join(app.home, 'other'));
  await writeDocument(otherPath, [{ id: 'x1', title: 'Other document', content: 'Elsewhere', tags: [], timestamp: '03.01.2026 - 09:00' }]);
  await app.emit('file-open-request');
  await answerFileDialog(app, 'Open File', otherPath);
  await waitForElement(app, '#section-x1', 'the other document');
  assert.deepEqual(await texts(app, '.note-card h2'), ['Other document']);

  await click(app, '.nav-btn:nth-child(3)');
  await app.waitFor(async () => (await count(app, '.recent-item')) === 2, { what: 'two recent files' });
  assert.deepEqual(await texts(app, '.recent-name'), ['ideas', 'notes']);
  assert.deepEqual(await texts(app, '.recent-path'), [otherPath.split('/').slice(-3, -1).join('/'), docPath.split('/').slice(-3, -1).join('/')]);
  await screenshot('views-recent.png');
  await click(app, '.recent-item:nth-child(2)');
  await waitForElement(app, '#section-older2', 'the first document again');
  assert.equal(await readFile(join(app.appFolder, 'last_opened.txt'), 'utf8'), docPath);
  assert.deepEqual(JSON.parse(await readFile(join(app.appFolder, 'recent_files.json'), 'utf8')), [docPath, otherPath]);
  await click(app, '.nav-btn:nth-child(1)');
});

test('a save that fails after a change is reported in a message box, and the change stays on screen', async () => {
  await waitForElement(app, '#section-older2');
  // Put a plain file where the document's folder was, so the save cannot write.
  const folder = join(app.home, 'docs');
  await rename(folder, folder + '-moved');
  await writeFile(folder, 'not a folder');
  try {
    await click(app, '#section-older2 .delete-btn');
    await click(app, '#section-older2 .delete-btn');
    await waitForNoElement(app, '#section-older2');
    const boxes = await app.waitFor(async () => {
      const state = await app.windowState();
      return state.messageBoxes.length > 0 && state.messageBoxes;
    }, { what: 'the error message box' });
    assert.equal(boxes.length, 1);
    assert.match(boxes[0].text, /^Error: \S/);
    await app.closeMessageBoxes();
    assert.equal(await exists(app, '.footer-btn[title="Undo delete"]'), true);
  } finally {
    await rm(folder);
    await rename(folder + '-moved', folder);
  }
  const text = await readFile(docPath, 'utf8');
  assert.ok(text.includes('older2'), 'the file on disk still holds the note');
});
