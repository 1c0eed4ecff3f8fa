// Note storage and the command bridge in the real program: documents saved
// and opened back through the page's calls, the recent list and the last
// opened document in the application folder, and the bridge's error texts.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, link, mkdir, readFile, readdir, stat, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.close();
});

test('a document saved by the page is on disk byte for byte and opens back unchanged', async () => {
  const path = join(app.home, 'new folder', 'deeper', 'notes.json');
  const content = '\uFEFF{\r\n  "version": "1.0",\r\n  "title": "Grüße 日本 🙂"\r\n}  ';
  assert.equal(await app.invoke('save_document', { path, content }), null);

  const bytes = await readFile(path);
  assert.deepEqual(bytes, Buffer.from(content, 'utf8'));
  assert.equal(await app.invoke('open_document', { path }), content);

  // A shorter save leaves no tail of the longer one, and no temporary file.
  assert.equal(await app.invoke('save_document', { path, content: '{}' }), null);
  assert.equal(await readFile(path, 'utf8'), '{}');
  assert.deepEqual(await readdir(join(app.home, 'new folder', 'deeper')), ['notes.json']);
});

test('a save keeps the document\'s other names and leaves files shaped like its temporaries alone', async () => {
  const folder = join(app.home, 'linked');
  const path = join(folder, 'notes.json');
  const otherName = join(folder, 'same notes.json');
  const usersFile = join(folder, '.notes.json.tmp-abcdefghij');
  await mkdir(folder);
  await writeFile(path, '{"old": true}');
  await link(path, otherName);
  await writeFile(usersFile, 'the user\'s own file');
  const { ino } = await stat(path);

  assert.equal(await app.invoke('save_document', { path, content: '{"new": true}' }), null);

  assert.equal(await readFile(otherName, 'utf8'), '{"new": true}');
  assert.equal((await stat(path)).ino, ino);
  assert.equal(await readFile(usersFile, 'utf8'), 'the user\'s own file');
  assert.deepEqual((await readdir(folder)).sort(), ['.notes.json.tmp-abcdefghij', 'notes.json', 'same notes.json']);
});

test('the recent list and the last opened document are kept in the application folder', async () => {
  const first = join(app.home, 'first.json');
  const second = join(app.home, 'second "quoted".json');
  await app.invoke('save_document', { path: first, content: '{}' });
  await app.invoke('save_document', { path: second, content: '{}' });

  assert.equal(await app.invoke('add_recent_file', { path: first }), null);
  assert.equal(await app.invoke('add_recent_file', { path: second }), null);
  assert.equal(await app.invoke('save_last_opened_file', { path: second }), null);

  assert.deepEqual(await app.invoke('get_recent_files'), [second, first]);
  assert.equal(await app.invoke('get_last_opened_file'), second);

  const folder = app.appFolder;
  assert.equal((await stat(folder)).mode & 0o777, 0o700);
  assert.equal(await readFile(join(folder, 'recent_files.json'), 'utf8'),
    `[\n  ${JSON.stringify(second)},\n  ${JSON.stringify(first)}\n]`);
  assert.equal(await readFile(join(folder, 'last_opened.txt'), 'utf8'), second);
});

test('a missing file answers the read error text as a plain string', async () => {
  const answer = await app.call('open_document', { path: join(app.home, 'missing.json') });
  assert.deepEqual(answer, {
    ok: false, error: 'Failed to read file: No such file or directory (os error 2)', errorType: 'string',
  });
});

test('a FIFO is refused at once instead of blocking the program', async () => {
  const fifo = join(app.home, 'pipe');
  execFileSync('mkfifo', [fifo]);
  const answer = await app.call('open_document', { path: fifo });
  assert.deepEqual(answer, { ok: false, error: 'Failed to read file: not a regular file', errorType: 'string' });
  // The main thread is still free.
  assert.deepEqual(await app.invoke('get_app_config'), { theme: 'system', font_size: 14 });
});

test('a lock another program holds on the document holds a save up a few seconds at most, then answers a text', async () => {
  const folder = join(app.home, 'locked');
  const path = join(folder, 'notes.json');
  await mkdir(folder);
  await writeFile(path, '{"old": true}');
  await link(path, join(folder, 'same notes.json'));  // written in place, under the writer's lock
  // In a process group of its own, so that the sleep holding the lock ends with it.
  const holder = spawn('flock', ['--shared', path, '--command', 'echo held; exec sleep 60'], { detached: true });
  const exited = once(holder, 'exit');
  try {
    await once(holder.stdout, 'data');
    assert.deepEqual(await app.call('save_document', { path, content: '{"new": true}' }), {
      ok: false,
      error: 'Failed to write file: another program is holding a lock on the file; '
        + 'try again once it has finished with it',
      errorType: 'string',
    });
    assert.equal(await readFile(path, 'utf8'), '{"old": true}');
  } finally {
    process.kill(-holder.pid);
  }
  await exited;
  assert.equal(await app.invoke('save_document', { path, content: '{"new": true}' }), null);
  assert.equal(await readFile(path, 'utf8'), '{"new": true}');
});

test('argument errors and unknown names reach the page with their exact texts', async () => {
  assert.deepEqual(await app.call('save_document', { path: join(app.home, 'x.json') }), {
    ok: false,
    error: 'invalid args `content` for command `save_document`: command save_document missing required key content',
    errorType: 'string',
  });
  assert.deepEqual(await app.call('open_document', { path: 5 }), {
    ok: false,
    error: 'invalid args `path` for command `open_document`: invalid type: integer `5`, expected a string',
    errorType: 'string',
  });
  assert.deepEqual(await app.call('set_app_config', { config: ['dark'] }), {
    ok: false,
    error: 'invalid args `config` for command `set_app_config`: '
      + 'invalid length 1, expected struct AppConfig with 2 elements',
    errorType: 'string',
  });
  assert.equal(await app.invoke('set_app_config', { config: { theme: 'dark', font_size: 16 } }), null);
  assert.deepEqual(await app.call('Open_document', { path: '/x' }),
    { ok: false, error: 'Command Open_document not found', errorType: 'string' });
});

test('a path holding a NUL is refused by every command that takes one, and the file it names up to the NUL stays', async () => {
  const kept = join(app.home, 'kept.json');
  await writeFile(kept, 'old');
  const prefixes = {
    open_document: 'Failed to read file',
    save_document: 'Failed to write file',
    add_recent_file: 'Failed to save recent files',
    save_last_opened_file: 'Failed to save last opened',
  };
  for (const [command, prefix] of Object.entries(prefixes)) {
    assert.deepEqual(await app.call(command, { path: `${kept}\u0000.bak`, content: 'new' }),
      { ok: false, error: `${prefix}: path contains a NUL character`, errorType: 'string' }, command);
  }
  assert.equal(await readFile(kept, 'utf8'), 'old');
});

test('a file too large for a note document is refused unread', async () => {
  const huge = join(app.home, 'huge.json');
  await writeFile(huge, '');
  await truncate(huge, 1024 ** 3);  // a gigabyte of NUL bytes, sparse
  assert.deepEqual(await app.call('open_document', { path: huge }),
    { ok: false, error: 'Failed to read file: file is too large (more than 256 MiB)', errorType: 'string' });
});

test('an application folder open to others is narrowed to its owner, and the history files are private', async () => {
  const folder = app.appFolder;
  await mkdir(folder, { recursive: true });
  await chmod(folder, 0o777);
  assert.equal(await app.invoke('save_last_opened_file', { path: join(app.home, 'first.json') }), null);
  assert.equal((await stat(folder)).mode & 0o777, 0o700);
  for (const name of ['recent_files.json', 'last_opened.txt']) {
    assert.equal((await stat(join(folder, name))).mode & 0o777, 0o600, name);
  }
});
