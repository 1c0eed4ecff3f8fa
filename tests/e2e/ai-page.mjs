// Page helpers shared by the AI end-to-end tests: WebDriver element steps,
// the note document on disk, and the files of the program's folder.

import { readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function find(app, css) {
  const found = await app.webdriver('POST', '/element', { using: 'css selector', value: css });
  return found[ELEMENT];
}

export async function waitForElement(app, css, what = css) {
  await app.waitFor(() => app.execute('return !!document.querySelector(arguments[0]);', css), { what });
  return find(app, css);
}

export function waitForNoElement(app, css, what = `${css} to go`) {
  return app.waitFor(() => app.execute('return !document.querySelector(arguments[0]);', css), { what });
}

// A real click through WebDriver.
export async function click(app, css) {
  await app.webdriver('POST', `/element/${await find(app, css)}/click`, {});
}

// Buttons that only fade in under the pointer cannot take a WebDriver click.
export async function clickHidden(app, css) {
  await waitForElement(app, css);
  await app.execute('document.querySelector(arguments[0]).click();', css);
}

export async function typeInto(app, css, text) {
  const id = await find(app, css);
  await app.webdriver('POST', `/element/${id}/clear`, {});
  await app.webdriver('POST', `/element/${id}/value`, { text });
}

export function valueOf(app, css) {
  return app.execute('const e = document.querySelector(arguments[0]); return e ? e.value : null;', css);
}

export function textOf(app, css) {
  return app.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
}

export function focusedId(app) {
  return app.execute('return document.activeElement ? document.activeElement.id : null;');
}

// The settings dialog, opened the way the menu's Settings item does it.
export async function openSettings(app) {
  await app.waitFor(() => app.emit('show-settings'), { what: 'the page to listen for show-settings' });
  await waitForElement(app, '.modal-backdrop', 'the settings dialog');
  // The dialog moves the focus to the provider select once it has read the settings.
  await app.waitFor(async () => (await focusedId(app)) === 'ai-provider', { what: 'the settings to be shown' });
}

export async function chooseProvider(app, id) {
  await click(app, `#ai-provider option[value="${id}"]`);
  await app.waitFor(async () => (await valueOf(app, '#ai-provider')) === id, { what: `provider ${id} chosen` });
}

// A saved note document that the program restores at its next start, so that
// adding or editing a note saves without a file dialog.
export async function startWithDocument(app, sections) {
  const path = join(app.home, 'notes.json');
  await writeFile(path, JSON.stringify({ version: '1.0', sections }, null, 2));
  await app.invoke('save_last_opened_file', { path });
  await app.restart();
  for (const section of sections) {
    await waitForElement(app, `#section-${section.id}`, `note ${section.id} restored`);
  }
  // The menu events are subscribed after the restore; wait for them too.
  await app.waitFor(async () => (await app.emit('toggle-sidebar')) && app.emit('toggle-sidebar'),
    { what: 'the page to listen for menu events' });
  return path;
}

export async function readDocument(path) {
  return JSON.parse(await readFile(path, 'utf8'));
}

// Every regular file under dir with its mode and content.
export async function filesUnder(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    try {
      const info = await stat(path);
      found.push({ path, mode: info.mode & 0o777, content: await readFile(path) });
    } catch (error) {
      // The web view's own caches may drop a file while the folder is walked.
      if (error.code !== 'ENOENT') throw error;
    }
  }
  return found;
}

// Keeps the renderer from writing a shader cache while the test folder is removed.
export const QUIET_RENDERER = { MESA_SHADER_CACHE_DISABLE: 'true' };

export const NO_KEY = 'No API key configured. Open Settings to add one.';
