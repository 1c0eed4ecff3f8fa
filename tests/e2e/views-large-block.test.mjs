// Notes made of one large block in the real program, drawn in parts: a table restored at start,
// an ordered list and a code block opened from the recent list, a list saved from the editor.
// Each shows its start first, its end is reachable, and it looks whole: a cell of the last row
// under the same column of the first, the list's last number right, the code block's one copy
// button copying all of it. The tests check what the page shows and in which order, never how
// long it took.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdir, writeFile } from 'node:fs/promises';
import { startApp, makeHome } from './harness.mjs';
import { click, closeApp, writeDocument, restartWithDocument, waitForElement, typeInto, setText } from './views-helpers.mjs';
import { generateLargeBlock, LONG_NOTE_END } from '../../bench/generate-notes.mjs';

// Large enough to be cut into many parts, small enough to keep the test short.
const CHARS = 200000;
let app;
// The large note's body; each document's large note has an id of its own.
let BODY = null;

function bodyOf(id) {
  return `#section-${id} .markdown-body[role="region"]`;
}

function note(id, content) {
  return [
    { id, title: 'One large block', content, tags: [], timestamp: '01.12.2026 - 10:00' },
    { id: 'small', title: 'Small', content: 'A short note.', tags: [], timestamp: '01.12.2026 - 09:00' },
  ];
}

const documents = {};

before(async () => {
  const folders = await makeHome();
  for (const kind of ['ordered', 'code']) {
    documents[kind] = join(folders.home, `${kind}.json`);
    await writeDocument(documents[kind], note(kind, generateLargeBlock(kind, CHARS)));
  }
  const appFolder = join(folders.configHome, 'com.torvek.jottique');
  await mkdir(appFolder, { recursive: true, mode: 0o700 });
  await writeFile(join(appFolder, 'recent_files.json'), JSON.stringify([documents.ordered, documents.code]));
  app = await startApp({ folders });
});

after(async () => {
  await closeApp(app);
});

/**
 * Records, frame by frame from now on, when the large body first shows a part and when it is
 * drawn (no longer busy), with what the first frame with a part held.
 */
function watchBody() {
  return app.execute(`
    const [body, last] = arguments;
    const state = window.__largeBlock = { events: [] };
    const frame = () => {
      const element = document.querySelector(body);
      const started = !!element?.querySelector('.markdown-part');
      if (started && state.first === undefined) {
        state.events.push('started');
        state.first = { end: element.textContent.includes(last), parts: element.querySelectorAll('.markdown-part').length };
      }
      if (started && !element.hasAttribute('aria-busy') && !state.events.includes('drawn')) state.events.push('drawn');
      if (!state.events.includes('drawn')) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    return null;`, BODY, LONG_NOTE_END);
}

async function waitDrawn() {
  await app.waitFor(() => app.execute('return window.__largeBlock.events.includes("drawn");'),
    { what: 'the large body drawn', timeoutMs: 120000 });
  return app.execute('return window.__largeBlock;');
}

/** Scrolls the note list so that the large body's end is at the bottom of the view; waits for it. */
async function scrollToEnd() {
  await app.execute(`
    const view = document.querySelector('.document-view');
    const body = document.querySelector(arguments[0]);
    view.scrollTop += body.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom;
    return null;`, BODY);
  // Parts measured as they come in move the end: scroll again until it is in the page.
  await app.waitFor(async () => {
    const shown = await app.execute(`
      const view = document.querySelector('.document-view');
      const body = document.querySelector(arguments[0]);
      if (body.textContent.includes(arguments[1])) return true;
      view.scrollTop += body.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom;
      return false;`, BODY, LONG_NOTE_END);
    return shown;
  }, { what: 'the end of the large body', timeoutMs: 60000 });
}

async function openRecent(path, id) {
  BODY = bodyOf(id);
  await watchBody();
  await app.execute(`
    const recent = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((b) => b.textContent.includes('Recent'));
    recent.click();
    return null;`);
  await app.waitFor(() => app.execute('return [...document.querySelectorAll(".recent-item")].some((x) => x.title === arguments[0]);', path),
    { what: 'the recent document' });
  await app.execute('[...document.querySelectorAll(".recent-item")].find((x) => x.title === arguments[0]).click(); return null;', path);
}

test('a large table restored at start: start first, one header, the last row under the first', async () => {
  const text = generateLargeBlock('table', CHARS);
  const rows = text.split('\n').length - 2;
  BODY = bodyOf('table');
  await restartWithDocument(app, 'table.json', note('table', text), `${BODY} .markdown-part`, 'the restored table');
  // The restored document is drawn on its own at start: the page's first frames are past.
  const events = await app.execute(`
    const body = document.querySelector(arguments[0]);
    return { end: body.textContent.includes(arguments[1]), headers: body.querySelectorAll('thead').length,
      firstRow: body.querySelector('tbody tr td')?.textContent.trim() };`, BODY, LONG_NOTE_END);
  assert.equal(events.end, false, 'the end is not in the page at start');
  assert.equal(events.headers, 1);
  assert.equal(events.firstRow, '1');
  await app.waitFor(() => app.execute('return !document.querySelector(arguments[0]).hasAttribute("aria-busy");', BODY),
    { what: 'the table drawn', timeoutMs: 120000 });

  // The second column's cell of the first row, where the page shows it.
  const column = (row) => app.execute(`
    const cells = [...document.querySelectorAll(arguments[0] + ' tbody tr')]
      .find((tr) => tr.firstElementChild.textContent.trim() === arguments[1])?.children;
    if (!cells) return null;
    const box = cells[1].getBoundingClientRect();
    return { left: box.left, width: box.width, header: document.querySelectorAll(arguments[0] + ' thead').length };`,
  BODY, String(row));
  const first = await column(1);
  assert.ok(first !== null, 'the first row is shown');

  await scrollToEnd();
  const last = await column(rows);
  assert.ok(last !== null, `row ${rows} is shown at the end`);
  assert.ok(Math.abs(last.left - first.left) < 1, `columns line up: ${JSON.stringify({ first, last })}`);
  assert.ok(Math.abs(last.width - first.width) < 1, `columns line up: ${JSON.stringify({ first, last })}`);
  assert.equal(last.header, 0, 'no second header at the end');
});

test('a large ordered list opened: start first, the end reachable, numbered to its last item', async () => {
  const items = generateLargeBlock('ordered', CHARS).split('\n').length;
  await openRecent(documents.ordered, 'ordered');
  const { events, first } = await waitDrawn();
  assert.deepEqual(events, ['started', 'drawn']);
  assert.equal(first.end, false, 'the end is not in the first frame');

  await scrollToEnd();
  const lastNumber = await app.execute(`
    const li = [...document.querySelectorAll(arguments[0] + ' ol > li')].find((item) => item.textContent.includes(arguments[1]));
    const list = li.parentElement;
    return (list.hasAttribute('start') ? Number(list.getAttribute('start')) : 1) + [...list.children].indexOf(li);`,
  BODY, LONG_NOTE_END);
  assert.equal(lastNumber, items);
});

test('a large code block opened: its one copy button copies all of it', async () => {
  const text = generateLargeBlock('code', CHARS);
  const code = `${text.split('\n').slice(1, -1).join('\n')}\n`;
  await openRecent(documents.code, 'code');
  await waitDrawn();
  assert.equal(await app.execute('return document.querySelectorAll(arguments[0] + " .copy-button").length;', BODY), 1);
  await app.execute('document.querySelector(arguments[0] + " .copy-button").id = "large-copy"; return null;', BODY);
  await click(app, '#large-copy');
  assert.equal(await app.execute(`return document.getElementById('large-copy').textContent;`), '✓');
  const copied = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    navigator.clipboard.readText().then(done, (error) => done('failed: ' + error));`);
  assert.equal(copied.length, code.length);
  assert.equal(copied, code);
  await scrollToEnd();
  await waitForElement(app, `${BODY} .markdown-part.last-part pre`, 'the code block\'s last part');
});

test('a large list saved from the editor: drawn in parts, start first, its last item reachable', async () => {
  await click(app, '#section-code .edit-btn');
  await waitForElement(app, '#section-code.note-editor');
  await setText(app, '.edit-content', generateLargeBlock('bullets', CHARS));
  await watchBody();
  // Ctrl+Enter in the title field saves.
  await typeInto(app, '.edit-title', '\uE009\uE007\uE009', { clear: false });
  const { events, first } = await waitDrawn();
  assert.deepEqual(events, ['started', 'drawn']);
  assert.equal(first.end, false, 'the end is not in the first frame');
  assert.ok(first.parts > 0);
  await scrollToEnd();
  const last = await app.execute(`
    const items = document.querySelectorAll(arguments[0] + ' ul > li:not(.continued)');
    return items[items.length - 1].textContent;`, BODY);
  assert.ok(last.includes(LONG_NOTE_END), last);
});
