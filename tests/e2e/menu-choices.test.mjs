// Choosing menu items from the menu bar itself (keyboard navigation: F10
// opens the bar, arrows move, Return chooses), against the real program.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  clearRecordedEvents, dismissDialog, eventsSoFar, grabDarkModeMark, installEventRecorder, recordedEvents,
  waitForPageMenuSubscriptions,
  windowNamed,
} from './menu-support.mjs';

const REPOSITORY_URL = 'https://github.com/torvek/jottique';

let app;
let openedLog;
let compositingLog;

// A stand-in browser: the desktop's default handler for https addresses in the
// temporary HOME, which writes the compositing variable it was started with
// to one file, then the address it is given to another.
async function installRecordingBrowser(folders) {
  openedLog = join(folders.home, 'opened-urls.txt');
  compositingLog = join(folders.home, 'browser-compositing.txt');
  const script = join(folders.home, 'record-url.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "\${WEBKIT_DISABLE_COMPOSITING_MODE-unset}" >> '${compositingLog}'\n` +
    `printf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(script, 0o755);
  const applications = join(folders.dataHome, 'applications');
  await mkdir(applications, { recursive: true });
  await writeFile(join(applications, 'e2e-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=E2E Browser', `Exec=${script} %u`,
    'MimeType=x-scheme-handler/https;x-scheme-handler/http;', 'NoDisplay=true', '',
  ].join('\n'));
  await writeFile(join(folders.configHome, 'mimeapps.list'), [
    '[Default Applications]', 'x-scheme-handler/https=e2e-browser.desktop', 'x-scheme-handler/http=e2e-browser.desktop', '',
  ].join('\n'));
}

before(async () => {
  app = await startApp();
  await installRecordingBrowser(app.folders);
  await app.restart();  // so the desktop's handler lists are read fresh
  await waitForPageMenuSubscriptions(app);
  await installEventRecorder(app);
});

after(async () => {
  await app?.close();
});

// Submenus in bar order, and the choosable entries of each (separators are
// skipped by keyboard navigation).
const MENU = [
  ['Jottique', ['About', 'Settings…', 'Hide', 'Quit']],
  ['File', ['New Document', 'Open…', 'Save', 'Save As…', 'Close Window']],
  ['Edit', ['Undo', 'Redo', 'Cut', 'Copy', 'Paste', 'Select All']],
  ['View', ['Dark Mode', 'Toggle Sidebar']],
  ['Help', ['Jottique on GitHub']],
];

async function choose(submenu, entry) {
  const bar = MENU.findIndex(([title]) => title === submenu);
  const item = MENU[bar][1].indexOf(entry);
  assert.ok(bar >= 0 && item >= 0, `${submenu} > ${entry}`);
  await app.pressKeys('F10', ...Array(bar).fill('Right'), ...Array(item + 1).fill('Down'), 'Return');
}

// Waits for the first recorded event, then returns all the choice gave.
async function eventsAfterChoice() {
  await app.waitFor(async () => (await recordedEvents(app)).length > 0, { what: 'a menu event' });
  return eventsSoFar(app);
}

test('File > Save As… sends the same single event as Ctrl+Shift+S and asks for a path', async () => {
  await clearRecordedEvents(app);
  await choose('File', 'Save As…');
  assert.deepEqual(await eventsAfterChoice(), [{ event: 'file-save-as-request', payload: 'save-as' }]);
  await dismissDialog(app, 'Save File');
});

test('View > Dark Mode flips the theme and the mark, with a toggle each time', async () => {
  const dark = () => app.execute('return document.body.classList.contains("dark-mode");');
  const start = await dark();
  const markAtStart = await grabDarkModeMark(app);
  for (const expected of [!start, start]) {
    await clearRecordedEvents(app);
    await choose('View', 'Dark Mode');
    assert.deepEqual(await eventsAfterChoice(), [{ event: 'dark-mode-toggle', payload: 'toggle' }]);
    await app.waitFor(async () => (await dark()) === expected, { what: 'the theme' });
    const mark = await grabDarkModeMark(app);
    if (expected === start) assert.deepEqual(mark.strip, markAtStart.strip);
    else assert.ok(mark.ink < markAtStart.ink, `ink ${markAtStart.ink} then ${mark.ink}`);
  }
});

test('View > Toggle Sidebar hides the sidebar', async () => {
  const sidebarShown = () => app.execute('return !!document.querySelector("aside.sidebar");');
  for (const shown of [false, true]) {
    await clearRecordedEvents(app);
    await choose('View', 'Toggle Sidebar');
    assert.deepEqual(await eventsAfterChoice(), [{ event: 'toggle-sidebar', payload: 'sidebar' }]);
    await app.waitFor(async () => (await sidebarShown()) === shown, { what: 'the sidebar' });
  }
});

test('Jottique > Settings… opens the settings dialog', async () => {
  await clearRecordedEvents(app);
  await choose('Jottique', 'Settings…');
  assert.deepEqual(await eventsAfterChoice(), [{ event: 'show-settings', payload: 'settings' }]);
  await app.waitFor(() => app.execute('return !!document.querySelector(".modal-content");'), { what: 'the dialog' });
  await app.execute('document.querySelector(".modal-content .close-btn").click(); return null;');
});

test('Help > Jottique on GitHub opens the repository page and sends the page nothing', async () => {
  await clearRecordedEvents(app);
  await choose('Help', 'Jottique on GitHub');
  const opened = await app.waitFor(() => app.readFile(openedLog).catch(() => ''), { what: 'the browser to be started' });
  assert.equal(opened, REPOSITORY_URL + '\n');
  // The program turns compositing off for itself through the environment; the browser gets the user's.
  assert.equal(await app.readFile(compositingLog), 'unset\n');
  assert.deepEqual(await eventsSoFar(app), []);
});

test('Jottique > About shows a window about the program and sends nothing', async () => {
  await clearRecordedEvents(app);
  await choose('Jottique', 'About');
  await dismissDialog(app, 'About Jottique');
  assert.deepEqual(await eventsSoFar(app), []);
});

test('Edit > Select All, Cut, Paste and Undo act on the focused text field of the page', async () => {
  await clearRecordedEvents(app);
  const field = (selector) => app.execute(`return document.querySelector(${JSON.stringify(selector)}).value;`);
  const focus = (selector) => app.execute(`document.querySelector(${JSON.stringify(selector)}).focus(); return null;`);
  await app.execute('document.querySelector(".toolbar-btn[title=\'New note\']").click(); return null;');
  await app.waitFor(() => app.execute('return !!document.querySelector(".compose-panel .body-input");'),
    { what: 'the compose panel' });
  await focus('.compose-panel .body-input');
  await app.typeText('cut me');
  await app.waitFor(async () => (await field('.compose-panel .body-input')) === 'cut me', { what: 'the typed text' });

  await choose('Edit', 'Select All');
  await choose('Edit', 'Cut');
  await app.waitFor(async () => (await field('.compose-panel .body-input')) === '', { what: 'the text to be cut' });

  await focus('.compose-panel .header-input');
  await choose('Edit', 'Paste');
  await app.waitFor(async () => (await field('.compose-panel .header-input')) === 'cut me', { what: 'the pasted text' });

  await choose('Edit', 'Undo');
  await app.waitFor(async () => (await field('.compose-panel .header-input')) === '', { what: 'the paste to be undone' });
  assert.deepEqual(await eventsSoFar(app), []);
  await app.execute('document.querySelector(".compose-panel .btn-secondary").click(); return null;');
});

test('File > Close Window closes the main window like its close button', async () => {
  await choose('File', 'Close Window');
  await app.waitFor(async () => !(await windowNamed(app, 'Jottique')), { what: 'the main window to close' });
});

test('Jottique > Quit ends the program', async () => {
  await app.restart();
  await waitForPageMenuSubscriptions(app);
  await choose('Jottique', 'Quit');
  await app.waitFor(async () => !(await windowNamed(app, 'Jottique')), { what: 'the program to end' });
});
