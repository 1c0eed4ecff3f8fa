// Menu accelerators against the real program: real key presses (xdotool) on
// the main window, each giving exactly one page event and its effect on the page.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rm, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  clearRecordedEvents, dismissDialog, eventsSoFar, grabDarkModeMark, installEventRecorder, pressForOneEvent,
  waitForPageMenuSubscriptions,
} from './menu-support.mjs';

let app;
let documentPath;

const NOTES = {
  version: '1.0',
  sections: [
    { id: 'n1', title: 'First note', content: 'Hello **world**', tags: ['#e2e'], timestamp: '01.12.2026 - 10:00' },
  ],
};

before(async () => {
  app = await startApp();
  // Start the program with a document it has a path for, so Ctrl+S saves
  // without asking.
  documentPath = join(app.home, 'notes.json');
  await app.writeFile(documentPath, JSON.stringify(NOTES));
  await app.invoke('save_last_opened_file', { path: documentPath });
  await app.restart();
  await waitForPageMenuSubscriptions(app);
  await app.waitFor(() => app.execute('return document.querySelectorAll(".note-card").length === 1;'),
    { what: 'the restored note' });
  await installEventRecorder(app);
});

after(async () => {
  await app?.close();
});

async function exists(path) {
  return stat(path).then(() => true, () => false);
}

test('Ctrl+S saves the open document to its file', async () => {
  await rm(documentPath);
  await pressForOneEvent(app, 'ctrl+s', 'file-save-request', 'save');
  await app.waitFor(() => exists(documentPath), { what: 'the saved document' });
  const saved = JSON.parse(await app.waitFor(async () => {
    const text = await app.readFile(documentPath).catch(() => '');
    return text.endsWith('}') && text;
  }, { what: 'the whole saved document' }));
  assert.deepEqual(saved.sections.map((s) => s.title), ['First note']);
});

test('Ctrl+Shift+S asks for a path, and a cancelled dialog saves nothing', async () => {
  const before = await app.readFile(documentPath);
  await pressForOneEvent(app, 'ctrl+shift+s', 'file-save-as-request', 'save-as');
  await dismissDialog(app, 'Save File');
  assert.equal(await app.readFile(documentPath), before);
  assert.equal(await app.execute('return document.querySelectorAll(".note-card").length;'), 1);
});

test('Ctrl+O asks for a document to open', async () => {
  await pressForOneEvent(app, 'ctrl+o', 'file-open-request', 'open');
  await dismissDialog(app, 'Open File');
  assert.equal(await app.execute('return document.querySelectorAll(".note-card").length;'), 1);
});

test('Ctrl+Shift+D toggles dark mode and flips the View menu\'s mark, once per press', async () => {
  const dark = () => app.execute('return document.body.classList.contains("dark-mode");');
  const start = await dark();
  const markAtStart = await grabDarkModeMark(app);

  await pressForOneEvent(app, 'ctrl+shift+d', 'dark-mode-toggle', 'toggle');
  await app.waitFor(async () => (await dark()) === !start, { what: 'the theme to flip' });
  const markAfterOne = await grabDarkModeMark(app);

  await pressForOneEvent(app, 'ctrl+shift+d', 'dark-mode-toggle', 'toggle');
  await app.waitFor(async () => (await dark()) === start, { what: 'the theme to flip back' });
  const markAfterTwo = await grabDarkModeMark(app);

  // The mark is set at start (a check draws more ink than an empty box),
  // cleared by the first press and set again by the second.
  assert.ok(markAtStart.ink > markAfterOne.ink, `ink ${markAtStart.ink} then ${markAfterOne.ink}`);
  assert.notDeepEqual(markAfterOne.strip, markAtStart.strip);
  assert.deepEqual(markAfterTwo.strip, markAtStart.strip);
  // Opening and closing the menu sends nothing.
  assert.deepEqual(await eventsSoFar(app), [{ event: 'dark-mode-toggle', payload: 'toggle' }]);
});

test('Ctrl+\\ hides and shows the sidebar', async () => {
  const sidebarShown = () => app.execute('return !!document.querySelector("aside.sidebar");');
  assert.equal(await sidebarShown(), true);
  await pressForOneEvent(app, 'ctrl+backslash', 'toggle-sidebar', 'sidebar');
  await app.waitFor(async () => !(await sidebarShown()), { what: 'the sidebar to hide' });
  await pressForOneEvent(app, 'ctrl+backslash', 'toggle-sidebar', 'sidebar');
  await app.waitFor(sidebarShown, { what: 'the sidebar to show' });
});

test('Ctrl+, opens the settings dialog', async () => {
  const settingsShown = () => app.execute('return !!document.querySelector(".modal-content");');
  assert.equal(await settingsShown(), false);
  await pressForOneEvent(app, 'ctrl+comma', 'show-settings', 'settings');
  await app.waitFor(settingsShown, { what: 'the settings dialog' });
  await app.execute('document.querySelector(".modal-content .close-btn").click(); return null;');
  await app.waitFor(async () => !(await settingsShown()), { what: 'the settings dialog to close' });
});

test('Ctrl+N starts a new, empty document', async () => {
  await pressForOneEvent(app, 'ctrl+n', 'file-new', 'new');
  await app.waitFor(() => app.execute('return !!document.querySelector(".empty-state");'), { what: 'the empty document' });
  assert.equal(await app.execute('return document.querySelectorAll(".note-card").length;'), 0);
  // The file on disk is not touched by starting a new document.
  assert.deepEqual(JSON.parse(await app.readFile(documentPath)).sections.map((s) => s.title), ['First note']);
});

test('Ctrl+C and Ctrl+V copy and paste inside a note\'s text fields', async () => {
  await clearRecordedEvents(app);
  await app.execute('document.querySelector(".empty-state .create-btn").click(); return null;');
  await app.waitFor(() => app.execute('return !!document.querySelector(".compose-panel .body-input");'),
    { what: 'the compose panel' });
  await app.execute('document.querySelector(".compose-panel .body-input").focus(); return null;');
  await app.typeText('copy me');
  await app.waitFor(() => app.execute('return document.querySelector(".compose-panel .body-input").value === "copy me";'),
    { what: 'the typed text' });
  await app.pressKeys('ctrl+a', 'ctrl+c');
  await app.execute('document.querySelector(".compose-panel .header-input").focus(); return null;');
  await app.pressKeys('ctrl+v');
  const pasted = await app.waitFor(async () => {
    const value = await app.execute('return document.querySelector(".compose-panel .header-input").value;');
    return value && value;
  }, { what: 'the pasted text' });
  assert.equal(pasted, 'copy me');
  // The editing keys reach the page, not the menu handler.
  assert.deepEqual(await eventsSoFar(app), []);
});
