// The engine's page process ending is not the end of the program: the page is
// loaded again, says so and restores the last document; when the process ends
// again soon after, the page comes back without that document. A document that
// cannot be restored at start is reported once, not at every start.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { exists, messageBoxTexts, waitForElement, waitForMenuEvents } from './views-helpers.mjs';
import { keepChunk, isKept, startCall, isWaiting } from './kept-chunks.mjs';

const STOPPED = 'The window stopped working and was reloaded. Your last saved document was opened again.';
const STOPPED_AGAIN =
  'The window stopped working again right after reloading, so your last document was not opened this time.';

let app;

before(async () => {
  // Attached: WebDriver ends its session with the page's process, and a new
  // session must reach the same program.
  app = await startApp({ attached: true });
});

after(async () => {
  await app?.close();
});

async function endPageProcess() {
  const processes = await app.pageProcesses();
  assert.ok(processes.length > 0, 'the program runs a page process');
  for (const pid of processes) process.kill(pid, 'SIGKILL');
  await app.reconnect();
}

test('the page comes back with the last document and says so; soon again, without it', async () => {
  const path = join(app.home, 'notes.json');
  const section = { id: 'kept', title: 'Kept', content: 'Still here', tags: [], timestamp: '01.03.2026 - 10:00' };
  await writeFile(path, JSON.stringify({ version: '1.0', sections: [section] }));
  await app.invoke('save_last_opened_file', { path });
  await app.restart();
  await waitForElement(app, '#section-kept', 'the restored note');
  assert.deepEqual(await messageBoxTexts(app), []);

  await endPageProcess();
  await waitForElement(app, '#section-kept', 'the note restored after the reload');
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the message' });
  assert.deepEqual(await messageBoxTexts(app), [STOPPED]);
  await app.closeMessageBoxes();
  await waitForMenuEvents(app);

  // Within a minute of that reload: the restored document may be what ends it.
  await endPageProcess();
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the second message' });
  assert.deepEqual(await messageBoxTexts(app), [STOPPED_AGAIN]);
  await waitForMenuEvents(app);
  assert.equal(await exists(app, '#section-kept'), false);
  assert.equal(await app.readFile(join(app.appFolder, 'last_opened.txt')), '');
  await app.closeMessageBoxes();
});

test('a document that cannot be restored at start is reported once', async () => {
  const folder = join(app.home, 'a-folder.json');
  await mkdir(folder, { recursive: true });
  await app.invoke('save_last_opened_file', { path: folder });
  await app.restart();
  await app.waitFor(async () => (await messageBoxTexts(app)).length > 0, { what: 'the report' });
  const [report, ...more] = await messageBoxTexts(app);
  assert.match(report, /^Error: Failed to read file: /);
  assert.deepEqual(more, []);
  await waitForMenuEvents(app);
  assert.equal(await app.readFile(join(app.appFolder, 'last_opened.txt')), '');
  await app.closeMessageBoxes();

  await app.restart();
  await waitForMenuEvents(app);
  assert.deepEqual(await messageBoxTexts(app), []);
});

test('texts kept for the page\'s saves are let go when its process ends mid-save', async () => {
  await app.restart();
  await waitForMenuEvents(app);
  await keepChunk(app, 'saved');
  assert.equal(await isKept(app, 'saved'), true);
  await startCall(app, 'cut-short');
  await endPageProcess();
  await waitForMenuEvents(app);
  await app.closeMessageBoxes();
  assert.equal(await isKept(app, 'saved'), false);
  assert.equal(await isWaiting(app, 'cut-short'), false);
});
