// The settings dialog in the real program: what it saves, where, and how.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  chooseProvider, click, filesUnder, focusedId, openSettings, QUIET_RENDERER, textOf, typeInto, valueOf,
  waitForNoElement,
} from './ai-page.mjs';

const KEY = 'sk-ant-e2e-Vq7RkM3xZp9L';

let app;

before(async () => {
  app = await startApp({ env: QUIET_RENDERER });
});

after(async () => {
  await app?.close();
});

async function modeOf(path) {
  return (await stat(path)).mode & 0o777;
}

test('the first start leaves only the machine secret, 64 bytes readable by the owner alone', async () => {
  const secret = join(app.appFolder, '.machine-key');
  await app.waitFor(() => stat(secret).then(() => true, () => false), { what: '.machine-key' });
  assert.equal((await readFile(secret)).length, 64);
  assert.equal(await modeOf(secret), 0o600);
  const names = (await filesUnder(app.appFolder)).map((f) => f.path.slice(app.appFolder.length + 1));
  assert.ok(!names.includes('ai-config.json'), names.join(', '));
  assert.ok(!names.includes('.ai-keys.enc'), names.join(', '));
});

test('an empty key is refused in the dialog and nothing is written', async () => {
  await openSettings(app);
  assert.equal(await textOf(app, 'label[for="api-key"]'), 'OpenAI API Key:');
  await typeInto(app, '#api-key', '   ');
  await click(app, '.save-btn');
  await app.waitFor(async () => (await textOf(app, '.error-msg[role="alert"]')) === 'Please enter an API key',
    { what: 'the error line' });
  await assert.rejects(stat(join(app.appFolder, 'ai-config.json')));

  await app.pressKeys('Escape');
  await waitForNoElement(app, '.modal-backdrop');
});

test('the dialog saves provider, model and trimmed key; the key is stored encrypted', async () => {
  const opener = await app.execute('return document.activeElement && document.activeElement.tagName;');
  await openSettings(app);
  await chooseProvider(app, 'anthropic');
  assert.equal(await textOf(app, 'label[for="api-key"]'), 'Anthropic API Key:');
  await typeInto(app, '#api-key', `  ${KEY} `);
  await typeInto(app, '#ai-model', ' claude-e2e ');
  await click(app, '.save-btn');
  await waitForNoElement(app, '.modal-backdrop', 'the dialog to close after saving');
  assert.equal(await app.execute('return document.activeElement && document.activeElement.tagName;'), opener);

  const config = join(app.appFolder, 'ai-config.json');
  const store = join(app.appFolder, '.ai-keys.enc');
  assert.equal(await readFile(config, 'utf8'), '{\n  "provider": "anthropic",\n  "model": "claude-e2e"\n}');

  const entries = JSON.parse(await readFile(store, 'utf8'));
  assert.deepEqual(Object.keys(entries), ['anthropic']);
  assert.deepEqual(Object.keys(entries.anthropic), ['ciphertext', 'nonce']);
  assert.equal(Buffer.from(entries.anthropic.nonce, 'base64').length, 12);
  assert.equal(Buffer.from(entries.anthropic.ciphertext, 'base64').length, KEY.length + 16);

  for (const file of [config, store, join(app.appFolder, '.machine-key')]) {
    assert.equal(await modeOf(file), 0o600, file);
  }
  // Neither the key nor its base64 form stands in any file the program left behind.
  const needles = [KEY, Buffer.from(KEY).toString('base64').slice(0, 24)];
  for (const file of await filesUnder(app.home)) {
    for (const needle of needles) {
      assert.equal(file.content.includes(needle), false, `${file.path} holds the key`);
    }
  }

  assert.deepEqual(
    { ...(await app.invoke('get_ai_config')), providers: undefined },
    { provider: 'anthropic', model: 'claude-e2e', apiKey: KEY, providers: undefined },
  );
});

test('the dialog shows the stored settings again, also after a restart', async () => {
  await app.restart();
  await openSettings(app);
  assert.equal(await focusedId(app), 'ai-provider');
  assert.equal(await valueOf(app, '#ai-provider'), 'anthropic');
  assert.equal(await app.execute('return document.getElementById("api-key").type;'), 'password');
  assert.equal(await valueOf(app, '#api-key'), KEY);
  assert.equal(await valueOf(app, '#ai-model'), 'claude-e2e');

  // Another provider has no key of its own yet; the stored one brings it back.
  await chooseProvider(app, 'openrouter');
  await app.waitFor(async () => (await valueOf(app, '#api-key')) === '', { what: 'the key field to empty' });
  assert.equal(await valueOf(app, '#ai-model'), '');
  await chooseProvider(app, 'anthropic');
  await app.waitFor(async () => (await valueOf(app, '#api-key')) === KEY, { what: 'the stored key again' });

  const before = await readFile(join(app.appFolder, '.ai-keys.enc'), 'utf8');
  await chooseProvider(app, 'openrouter');
  await app.pressKeys('Escape');
  await waitForNoElement(app, '.modal-backdrop', 'the dialog to close on Escape');
  assert.equal(await readFile(join(app.appFolder, '.ai-keys.enc'), 'utf8'), before);
  assert.equal((await app.invoke('get_ai_config')).provider, 'anthropic');
});
