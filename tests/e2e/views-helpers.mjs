// Helpers shared by the end-to-end tests of the page's views.

import { readFile, writeFile, mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function findElement(app, css) {
  const found = await app.webdriver('POST', '/element', { using: 'css selector', value: css });
  return found[ELEMENT];
}

/** A real (trusted) click through WebDriver, once the element is there. */
export async function click(app, css) {
  await waitForElement(app, css);
  const id = await findElement(app, css);
  await app.webdriver('POST', `/element/${id}/click`, {});
}

/** Types into a field with WebDriver key events (after clearing it). */
export async function typeInto(app, css, text, { clear = true } = {}) {
  await waitForElement(app, css);
  const id = await findElement(app, css);
  if (clear) await app.webdriver('POST', `/element/${id}/clear`, {});
  await app.webdriver('POST', `/element/${id}/value`, { text });
}

/** Sets a field's text at once (for multi-line Markdown) and tells the page. */
export function setText(app, css, text) {
  return app.execute(`
    const el = document.querySelector(arguments[0]);
    el.focus();
    el.value = arguments[1];
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return null;`, css, text);
}

export function count(app, css) {
  return app.execute('return document.querySelectorAll(arguments[0]).length;', css);
}

export function texts(app, css) {
  return app.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());', css);
}

export function exists(app, css) {
  return app.execute('return !!document.querySelector(arguments[0]);', css);
}

export function waitForElement(app, css, what = css) {
  return app.waitFor(() => exists(app, css), { what });
}

export async function waitForNoElement(app, css, what = `${css} to go`) {
  return app.waitFor(async () => !(await exists(app, css)), { what });
}

/** Waits until the page has subscribed to the menu events (after its restore). */
export async function waitForMenuEvents(app) {
  await app.waitFor(async () => (await app.emit('toggle-sidebar')) && app.emit('toggle-sidebar'),
    { what: 'the page to listen for menu events' });
  await waitForElement(app, '.sidebar', 'the sidebar');
}

const SENTINEL_BOX = 'e2e: the page is at rest';

/**
 * Waits until what the page was doing has had its effect: its pictures have loaded or failed, two
 * frames were drawn, and a message box the page asks for now is open, so that any box it asked for
 * before is open too. Closes them all and returns the texts of those before the sentinel.
 */
export async function pageAtRest(app) {
  await app.waitFor(() => app.execute('return [...document.images].every((image) => image.complete);'),
    { what: 'the pictures to load or fail' });
  await app.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]));');
  await app.execute('alert(arguments[0]); return null;', SENTINEL_BOX);
  const boxes = await app.waitFor(async () => {
    const open = (await app.windowState()).messageBoxes;
    return open.some((box) => box.text === SENTINEL_BOX) && open;
  }, { what: 'the sentinel message box' });
  await app.closeMessageBoxes();
  return boxes.filter((box) => box.text !== SENTINEL_BOX).map((box) => box.text);
}

/** Waits for a GTK dialog window with this title; returns its X window id. */
export async function waitForDialog(app, title) {
  return app.waitFor(async () => {
    const found = await app.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => ({ stdout: '' }));
    return found.stdout.trim().split('\n').filter(Boolean)[0];
  }, { what: `the "${title}" dialog`, timeoutMs: 20000 });
}

async function dialogOpen(app, title) {
  const found = await app.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => ({ stdout: '' }));
  return found.stdout.trim() !== '';
}

/** Answers the GTK file chooser with a full path typed into it. */
export async function answerFileDialog(app, title, path) {
  const id = await waitForDialog(app, title);
  // The chooser takes a moment to be ready for typing after it is mapped.
  await sleep(500);
  await app.xdotool('windowactivate', '--sync', id).catch(() => app.xdotool('windowfocus', '--sync', id));
  // Ctrl+L opens the location field of the open dialog; in the save dialog
  // it selects the name field's text, which the path then replaces.
  await app.xdotool('key', '--window', id, 'ctrl+l');
  await app.xdotool('key', '--window', id, 'ctrl+a');
  await app.xdotool('type', '--window', id, '--delay', '30', path);
  await sleep(500);
  for (let attempt = 0; attempt < 3; attempt += 1) {
    // A completion pop-up may take the first Return.
    await app.xdotool('key', '--window', id, 'Return');
    const closed = await app.waitFor(async () => !(await dialogOpen(app, title)), {
      what: `the "${title}" dialog to close`, timeoutMs: 5000,
    }).catch(() => false);
    if (closed) return;
  }
  const shot = join(await screenshotFolder(), 'file-dialog-stuck.png');
  await app.screenshot(shot).catch(() => {});
  throw new Error(`the "${title}" dialog did not take ${path} (see ${shot})`);
}

/** Waits until the file exists and satisfies check(text); returns its text. */
export async function waitForFile(app, path, check = () => true, what = path) {
  let text = null;
  await app.waitFor(async () => {
    text = await readFile(path, 'utf8').catch(() => null);
    return text !== null && check(text);
  }, { what });
  return text;
}

export async function writeDocument(path, sections) {
  await writeFile(path, JSON.stringify({ version: '1.0', sections }, null, 2));
}

/**
 * Writes a document into the test's home, makes it the last one opened and starts the program again,
 * which restores it; waits for `ready` (a selector) and the menu. Returns the document's path.
 */
export async function restartWithDocument(app, name, sections, ready, what = 'the restored document') {
  const path = join(app.home, name);
  await writeDocument(path, sections);
  await app.invoke('save_last_opened_file', { path });
  await app.restart();
  await waitForElement(app, ready, what);
  await waitForMenuEvents(app);
  return path;
}

/** Where the screenshots of the views go (kept after the run for a look). */
export async function screenshotFolder() {
  const dir = process.env.JOTTIQUE_E2E_SCREENSHOTS || join(tmpdir(), 'jottique-views-screenshots');
  await mkdir(dir, { recursive: true });
  return dir;
}

/** Clicks (from the page) the first element matching css whose text starts with text. */
export async function clickText(app, css, text) {
  const clicked = await app.execute(`
    const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim().startsWith(arguments[1]));
    if (el) el.click();
    return !!el;`, css, text);
  if (!clicked) throw new Error(`no ${css} with text ${text}`);
}

/** Closes the program and removes its HOME, tolerating caches written while it goes. */
/** The texts of the message boxes the program shows now. */
export async function messageBoxTexts(app) {
  return (await app.windowState()).messageBoxes.map((box) => box.text);
}

export async function closeApp(app) {
  if (!app) return;
  try {
    await app.close();
  } catch (error) {
    if (error.code !== 'ENOTEMPTY') throw error;
    await sleep(1000);
    await rm(app.home, { recursive: true, force: true });
  }
}
