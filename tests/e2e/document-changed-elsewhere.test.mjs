// Another program's change to the open document (a sync tool, a second window, an editor) is never
// written over: the user's next change is refused and reported, the page keeps it, and Save As
// keeps the user's version. The same bytes written again do not stop saving.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, utimes, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  answerFileDialog, click, closeApp, exists, messageBoxTexts, restartWithDocument, screenshotFolder, waitForElement,
  waitForFile, waitForNoElement, writeDocument,
} from './views-helpers.mjs';

const REFUSED =
  'Error: Failed to write file: the document was changed by another program since it was opened or last saved ' +
  'here. Use Save As to keep this version, or open the document again to see the other one.';

function note(id, title, day) {
  return { id, title, content: `${title} #e2e`, tags: ['#e2e'], timestamp: `${day}.03.2026 - 10:00` };
}

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await closeApp(app);
});

async function idsIn(path) {
  return JSON.parse(await readFile(path, 'utf8')).sections.map((section) => section.id);
}

async function deleteNote(id) {
  await click(app, `#section-${id} .delete-btn`);
  await click(app, `#section-${id} .delete-btn`);
  await waitForNoElement(app, `#section-${id}`);
}

/** The refusal is shown, once; the file holds what the other program wrote. */
async function expectRefused(path, theirs, screenshotName = null) {
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the refusal' });
  assert.deepEqual(await messageBoxTexts(app), [REFUSED]);
  if (screenshotName) await app.screenshot(join(await screenshotFolder(), screenshotName)).catch(() => {});
  await app.closeMessageBoxes();
  assert.equal(await readFile(path, 'utf8'), theirs);
}

/** Save As from the menu under a new name; resolves once the file is written and the history names it. */
async function saveAs(name) {
  const path = join(app.home, name);
  await app.pressKeys('ctrl+shift+s');
  await answerFileDialog(app, 'Save File', path);
  await waitForFile(app, path, () => true, 'the document saved as');
  await waitForFile(app, join(app.appFolder, 'last_opened.txt'), (text) => text === path, 'the history naming it');
  return path;
}

test('the same bytes written again by another program do not stop saving', async () => {
  const path = await restartWithDocument(app, 'touched.json', [note('a', 'Alpha', '01'), note('b', 'Beta', '02')],
    '#section-b');
  // A sync tool writing the same text again, with a time of its own.
  await writeFile(path, await readFile(path));
  await utimes(path, new Date('2030-01-01'), new Date('2030-01-01'));
  await deleteNote('a');
  await waitForFile(app, path, (text) => !text.includes('"a"'), 'the delete on disk');
  assert.deepEqual(await idsIn(path), ['b']);
  assert.deepEqual(await messageBoxTexts(app), []);
});

test('a change after another program added a note is refused and reported; the file keeps that note', async () => {
  const sections = [note('a', 'Alpha', '01'), note('b', 'Beta', '02')];
  const path = await restartWithDocument(app, 'notes.json', sections, '#section-b');
  await writeDocument(path, [...sections, note('theirs', 'From the other machine', '03')]);
  const theirs = await readFile(path, 'utf8');

  await deleteNote('a');
  await expectRefused(path, theirs, 'document-changed-elsewhere.png');
  // The page keeps the user's change.
  assert.equal(await exists(app, '#section-a'), false);
  assert.equal(await exists(app, '#section-b'), true);

  // Every further change too, until the user chooses.
  await deleteNote('b');
  await expectRefused(path, theirs);

  // Save As keeps the user's version; later changes go there.
  const mine = await saveAs('mine.json');
  assert.deepEqual(await idsIn(mine), []);
  await click(app, '.footer-btn[title="Undo delete"]');
  await waitForFile(app, mine, (text) => text.includes('"b"'), 'the undo in the new file');
  assert.equal(await readFile(path, 'utf8'), theirs);
  assert.deepEqual(await messageBoxTexts(app), []);
});

test('a document sent in chunks: the refusal leaves the file as the other program wrote it, Save As keeps ours', async () => {
  // Over two million characters: saves go ahead in chunks, and the program keeps them between saves.
  const body = 'A line of a long note that fills the document. '.repeat(18);
  const sections = Array.from({ length: 3000 }, (_, i) => ({ ...note(`n${i}`, `Note ${i}`, '04'), content: body }));
  const path = await restartWithDocument(app, 'large.json', sections, '#section-n0');
  await writeDocument(path, [...sections, note('theirs', 'From the other machine', '05')]);
  const theirs = await readFile(path, 'utf8');
  assert.ok(theirs.length > 2 * (1 << 20));

  await deleteNote('n0');
  await expectRefused(path, theirs);

  const mine = await saveAs('large-mine.json');
  const saved = await idsIn(mine);
  assert.equal(saved.length, 2999);
  assert.equal(saved.includes('n0') || saved.includes('theirs'), false);
  await deleteNote('n1');
  await waitForFile(app, mine, (text) => !text.includes('"n1"'), 'the next delete in the new file');
  assert.equal((await idsIn(mine)).length, 2998);
  assert.equal(await readFile(path, 'utf8'), theirs);
});
