// A document with one long note in the real program: its card shows the start of the body
// while the rest is still being lexed, a search keystroke is answered, and the body is drawn
// to its end, of which only the parts near the view are in the page (and made): a jump to the
// end shows the end's part in the frames after it, and its copy button works. The page records
// what it shows frame by frame; the test checks the order in which things happened, never how
// long they took.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdir, writeFile } from 'node:fs/promises';
import { startApp, makeHome } from './harness.mjs';
import { click, closeApp, typeInto, writeDocument, findElement } from './views-helpers.mjs';

const PARTS = 6000;
const LAST = 'The last paragraph of the long note.';
const FARTHEST_CODE = "const farthest = 'copied from the end';";
let app;
let documentPath;

function longNote() {
  const parts = [];
  for (let i = 1; i <= PARTS; i += 1) {
    parts.push(`## Part ${i}\n\nA paragraph of the imported text with a zebrafish, *some emphasis* and a #tag${i % 7}.`
      + `\n\n- first point of part ${i}\n- second point, with \`code ${i}\`\n\n`);
    if (i % 50 === 0) parts.push(`\`\`\`js\nconst part = ${i};\n\`\`\`\n\n`);
  }
  parts.push(`\`\`\`js\n${FARTHEST_CODE}\n\`\`\`\n\n`, LAST);
  return parts.join('');
}

before(async () => {
  const folders = await makeHome();
  documentPath = join(folders.home, 'long.json');
  await writeDocument(documentPath, [
    { id: 'long', title: 'Imported document', content: longNote(), tags: [], timestamp: '01.12.2026 - 10:00' },
    { id: 'fish', title: 'Fish', content: 'About the zebrafish.', tags: [], timestamp: '01.12.2026 - 09:00' },
    { id: 'other', title: 'Other', content: 'Nothing to see.', tags: [], timestamp: '01.12.2026 - 08:00' },
  ]);
  const appFolder = join(folders.configHome, 'com.torvek.jottique');
  await mkdir(appFolder, { recursive: true, mode: 0o700 });
  await writeFile(join(appFolder, 'recent_files.json'), JSON.stringify([documentPath]));
  app = await startApp({ folders });
});

after(async () => {
  await closeApp(app);
});

/** The events recorded in the page so far, in order. */
function events() {
  return app.execute('return window.__longNote.events.map((e) => e.what);');
}

test('a long note shows its first part at once, answers a search meanwhile and draws to its end', async () => {
  // Watch every frame from before the document opens: the card's body started, finished, and
  // the list filtered by the search.
  await app.execute(`
    const last = arguments[0];
    const state = window.__longNote = { events: [], seen: new Set() };
    const note = (what) => { if (!state.seen.has(what)) { state.seen.add(what); state.events.push({ what }); } };
    // The number "All Notes" shows: the notes listed (the list only holds the cards near the view).
    const listed = () => {
      const all = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((b) => b.textContent.includes('All Notes'));
      return Number(all?.querySelector('.count')?.textContent.trim());
    };
    const frame = () => {
      const body = document.querySelector('#section-long .markdown-body[role="region"]');
      const started = !!body?.querySelector('.markdown-part');
      const done = started && !body.hasAttribute('aria-busy');
      if (started && !done) note('body started');
      if (done) note('body drawn');
      if (state.seen.has('key typed') && listed() === 2) note('search answered');
      requestAnimationFrame(frame);
    };
    window.addEventListener('keydown', () => note('key typed'), true);
    requestAnimationFrame(frame);
    const recent = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((b) => b.textContent.includes('Recent'));
    recent.click();
    return null;`, LAST);
  await app.waitFor(() => app.execute('return !!document.querySelector(".recent-item");'), { what: 'the recent document' });
  await app.execute('document.querySelector(".recent-item").click(); return null;');

  await app.waitFor(async () => (await events()).includes('body started'), { what: 'the start of the long body' });
  await typeInto(app, '.search-input', 'zebrafish');
  await app.waitFor(async () => (await events()).includes('search answered'), { what: 'the search to be answered' });
  await app.waitFor(async () => (await events()).includes('body drawn'), { what: 'the whole long body', timeoutMs: 120000 });

  // Drawing (lexing the text and making the parts near the view) may end before the key or after.
  const happened = await events();
  assert.equal(happened[0], 'body started');
  assert.ok(happened.indexOf('key typed') < happened.indexOf('search answered'), happened.join(', '));
  assert.equal(happened.length, 4, happened.join(', '));
  // Only the parts near the view are in the page: the start, not the end.
  const body = '#section-long .markdown-body[role="region"]';
  const shownNow = () => app.execute(`
    const body = document.querySelector(arguments[0]);
    return { headings: body.querySelectorAll('h2').length, end: body.textContent.includes(arguments[1]),
      start: [...body.querySelectorAll('h2')].some((h) => h.textContent === 'Part 1') };`, body, LAST);
  const atStart = await shownNow();
  assert.equal(atStart.start, true);
  assert.equal(atStart.end, false);
  assert.ok(atStart.headings > 0 && atStart.headings < PARTS / 10, `${atStart.headings} headings in the page`);

  // A jump to the end of the body (as a scrollbar drag makes) shows its last part within two
  // frames (it is made then), the first gone, with its code.
  const framesToEnd = await app.executeAsync(`
    const [selector, last, done] = arguments;
    const view = document.querySelector('.document-view');
    const body = document.querySelector(selector);
    view.scrollTop += body.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom;
    let frames = 0;
    const frame = () => {
      frames += 1;
      if (body.textContent.includes(last) || frames >= 10) done(frames);
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);`, body, LAST);
  assert.ok(framesToEnd <= 2, `the end shown ${framesToEnd} frames after the jump`);
  const atEnd = await shownNow();
  assert.equal(atEnd.start, false);
  assert.ok(atEnd.headings < PARTS / 10, `${atEnd.headings} headings in the page`);

  // Its copy button copies that far code block, once drawn highlighted: the languages load after
  // the first frame, and the part is drawn again when they are in, with a new button.
  await app.waitFor(() => app.execute(`
    const codes = document.querySelectorAll(arguments[0] + ' pre code');
    return !!codes[codes.length - 1]?.querySelector('[class^="hljs-"]');`, body),
  { what: 'the far code block highlighted', timeoutMs: 60000 });
  await app.execute(`
    const buttons = document.querySelectorAll(arguments[0] + ' .copy-button');
    buttons[buttons.length - 1].id = 'farthest-copy';
    buttons[buttons.length - 1].scrollIntoView({ block: 'center' });
    return null;`, body);
  await click(app, '#farthest-copy');
  assert.equal(await app.execute(`return document.getElementById('farthest-copy').textContent;`), '✓');
  const field = await findElement(app, '.search-input');
  await app.webdriver('POST', `/element/${field}/clear`, {});
  await app.webdriver('POST', `/element/${field}/click`, {});
  await app.pressKeys('ctrl+v');
  const pasted = await app.waitFor(async () => app.execute(`return document.querySelector('.search-input').value;`),
    { what: 'the pasted code' });
  assert.equal(pasted.trim(), FARTHEST_CODE);
});
