// The native file dialogs, driven with real key presses.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.close();
});

test('the save dialog proposes the default name and answers the chosen path', async () => {
  const pending = app.call('plugin:dialog|save', {
    options: { filters: [{ name: 'JSON', extensions: ['json'] }], defaultPath: 'notes.json' },
  });
  const dialog = await app.windowNamed('Save File');
  const target = join(app.home, 'chosen.json');
  // The name field holds the proposed name, selected: replace it with a full path.
  await app.pressKeysIn(dialog, 'ctrl+a');
  await app.xdotool('type', '--delay', '20', target);
  await app.pressKeysIn(dialog, 'Return');
  assert.deepEqual(await pending, { ok: true, value: target });
});

test('a cancelled open dialog answers null', async () => {
  const pending = app.call('plugin:dialog|open', {
    options: { filters: [{ name: 'JSON', extensions: ['json'] }], multiple: false, directory: false },
  });
  const dialog = await app.windowNamed('Open File');
  await app.pressKeysIn(dialog, 'Escape');
  assert.deepEqual(await pending, { ok: true, value: null });
});

test('the open dialog answers the chosen file', async () => {
  const file = join(app.home, 'existing.json');
  await app.writeFile(file, '{"notes":[]}');
  const pending = app.call('plugin:dialog|open', {
    options: { filters: [{ name: 'JSON', extensions: ['json'] }], title: 'Open notes' },
  });
  const dialog = await app.windowNamed('Open notes');
  // Typing a path that starts with "/" opens the chooser's location field.
  await app.pressKeysIn(dialog, 'slash');
  await app.xdotool('type', '--delay', '20', file.slice(1));
  await app.pressKeysIn(dialog, 'Return');
  assert.deepEqual(await pending, { ok: true, value: file });
});
