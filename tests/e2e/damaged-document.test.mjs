// A document file cut short (a full disk, a sync conflict) is reported with the
// place where its JSON breaks, never opened as an empty document; the file is
// left exactly as it was.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  click, closeApp, exists, messageBoxTexts, waitForElement, waitForMenuEvents, writeDocument,
} from './views-helpers.mjs';

const SECTIONS = [
  { id: 'first', title: 'First', content: 'One #a', tags: ['#a'], timestamp: '01.03.2026 - 10:00' },
  { id: 'second', title: 'Second', content: 'Two', tags: [], timestamp: '02.03.2026 - 10:00' },
];

let app;
let damagedPath;
let damagedText;
let damagedTime;

before(async () => {
  app = await startApp();
  damagedPath = join(app.home, 'synced notes.json');
  const whole = JSON.stringify({ version: '1.0', sections: SECTIONS }, null, 2);
  damagedText = whole.slice(0, whole.indexOf('"Two"') + 3);
  await writeFile(damagedPath, damagedText);
  damagedTime = (await stat(damagedPath)).mtimeMs;
});

after(async () => {
  await closeApp(app);
});

async function expectFileUnchanged() {
  assert.equal(await readFile(damagedPath, 'utf8'), damagedText);
  assert.equal((await stat(damagedPath)).mtimeMs, damagedTime);
}

function expectedReport() {
  const lines = damagedText.split('\n');
  return `Error: The document ${damagedPath} is damaged: not valid JSON at line ${lines.length}, ` +
    `column ${lines.at(-1).length + 1} (the text ends too early). The file was not changed.`;
}

test('the engine\'s own JSON error for the cut file (recorded, not relied on)', async (t) => {
  const message = await app.execute(
    'try { JSON.parse(arguments[0]); return null; } catch (error) { return error.message; }', damagedText);
  t.diagnostic(`JSON.parse in the page says: ${message}`);
  assert.equal(typeof message, 'string');
});

test('a damaged last document is reported at start; the empty state shows and it stays the last one', async () => {
  await app.invoke('save_last_opened_file', { path: damagedPath });
  await app.restart();
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the report' });
  assert.deepEqual(await messageBoxTexts(app), [expectedReport()]);
  await waitForMenuEvents(app);
  await waitForElement(app, '.empty-state', 'the empty state');
  assert.equal(await app.readFile(join(app.appFolder, 'last_opened.txt')), damagedPath);
  await app.closeMessageBoxes();
  await expectFileUnchanged();
});

test('opening a damaged document from the recent list reports it and keeps the open document', async () => {
  const goodPath = join(app.home, 'notes.json');
  await writeDocument(goodPath, SECTIONS);
  await app.invoke('add_recent_file', { path: damagedPath });
  await app.invoke('save_last_opened_file', { path: goodPath });
  await app.restart();
  await waitForElement(app, '#section-second', 'the good document');
  await waitForMenuEvents(app);

  await click(app, '.nav-btn:nth-child(3)');
  await click(app, `.recent-item[title="${damagedPath}"]`);
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the report' });
  assert.deepEqual(await messageBoxTexts(app), [expectedReport()]);
  await app.closeMessageBoxes();
  assert.equal(await exists(app, '#section-first'), true);
  assert.equal(await exists(app, '.empty-state'), false);
  await expectFileUnchanged();
});
