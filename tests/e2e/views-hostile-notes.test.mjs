// Notes that try to reach outside their cards or to hold up the page, in the real program: markup
// a note positions (fixed included) stays inside its card, so it covers no other card and takes
// none of its clicks, while ordinary inline styles still apply; a note that starts a frameset
// and notes nested thousands of levels deep leave every card drawn.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { startApp } from './harness.mjs';
import { closeApp, restartWithDocument } from './views-helpers.mjs';

const OVERLAY_URL = 'https://overlay.example/';
const TIME = '01.12.2026 - 08:00';

const note = (id, content) => ({ id, title: id, content, tags: [], timestamp: TIME });

// An invisible link over the whole window, as a note's own style would place it.
const OVERLAY = note('overlay', [
  'OVERLAYMARK <span style="color: rgb(200, 0, 0)">red</span>',
  '<p style="text-align: center">centred</p>',
  `<a href="${OVERLAY_URL}" style="position: fixed; top: 0; left: 0; width: 100vw; height: 100vh; ` +
    'z-index: 2147483647; display: block; opacity: 0">cover</a>',
].join('\n\n'));

const NEIGHBOUR_URL = 'https://neighbour.example/';
const NEIGHBOUR = note('neighbour', `NEIGHBOURMARK\n\nA neighbour to click on.\n\n[Its own link](${NEIGHBOUR_URL})`);

const FIRST_DOCUMENT = [
  OVERLAY,
  NEIGHBOUR,
  note('frameset', '<frameset></frameset>\n\nafter #tag'),
  note('after', 'AFTERMARK #tag'),
];

// About 10 KB each, thousands of levels deep.
const DEEP_DOCUMENT = [
  note('dashes', `DASHESMARK\n\n${'- '.repeat(5000)}x`),
  note('stars', `STARSMARK\n\n${'* '.repeat(5000)}x`),
  note('numbers', `NUMBERSMARK\n\n${'1. '.repeat(3300)}x`),
  note('quotes', `QUOTESMARK\n\n${'>'.repeat(10000)} x`),
  note('plain', 'PLAINMARK'),
];

let app;
let openedLog;

/** Where the program's default handler for web addresses writes each address it is given. */
async function recordOpenedAddresses() {
  openedLog = join(app.home, 'opened.txt');
  const opener = join(app.home, 'opener.sh');
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(opener, 0o755);
  await mkdir(join(app.dataHome, 'applications'), { recursive: true });
  await writeFile(join(app.dataHome, 'applications', 'e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Opener\nExec=${opener} %u\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n');
  await writeFile(join(app.configHome, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=e2e-opener.desktop\nx-scheme-handler/https=e2e-opener.desktop\n');
}

function openedAddresses() {
  return readFile(openedLog, 'utf8').then((text) => text.split('\n').filter(Boolean), () => []);
}

async function openDocument(name, sections) {
  await restartWithDocument(app, name, sections, `#section-${sections[0].id}`, `the document ${name}`);
}

function markerOf(section) {
  return /^[A-Z]+MARK/.exec(section.content)?.[0];
}

/**
 * Brings each card into view in turn, through its title in the sidebar (only the cards near the
 * visible part of the list are in the page), until its body shows its marker text; returns the
 * cards that never did.
 */
async function undrawnCards(sections) {
  const missing = [];
  for (const section of sections) {
    const drawn = await app.waitFor(() => app.execute(`
      const card = document.getElementById(arguments[0]);
      if (card?.querySelector('.markdown-body')?.textContent.includes(arguments[1])) return true;
      [...document.querySelectorAll('.toc-item')].find((item) => item.textContent === arguments[2])?.click();
      return false;`, `section-${section.id}`, markerOf(section), section.title),
    { what: `the body of ${section.id}` }).catch(() => false);
    if (!drawn) missing.push(section.id);
  }
  return missing;
}

before(async () => {
  app = await startApp();
  await recordOpenedAddresses();
  await openDocument('first.json', FIRST_DOCUMENT);
});

after(async () => {
  await closeApp(app);
});

test('a note that starts a frameset shows nothing and leaves the cards after it drawn', async () => {
  assert.deepEqual(await undrawnCards(FIRST_DOCUMENT.filter((section) => section.id !== 'frameset')), []);
  assert.equal(await app.execute(`return document.querySelector('#section-frameset .markdown-body').innerHTML;`), '');
});

test('markup a note fixes over the window stays inside its card; inline styles still apply', async () => {
  assert.deepEqual(await undrawnCards([OVERLAY, NEIGHBOUR]), []);
  const facts = await app.execute(`
    const link = document.querySelector('#section-overlay .markdown-body a');
    const body = document.querySelector('#section-neighbour .markdown-body').getBoundingClientRect();
    const search = document.querySelector('.search-input')?.getBoundingClientRect();
    const cardAt = (x, y) => document.elementFromPoint(x, y)?.closest('.note-card')?.id ?? null;
    return {
      position: link && getComputedStyle(link).position,
      overNeighbour: cardAt(body.left + body.width / 2, body.top + body.height / 2),
      overSearch: search ? cardAt(search.left + search.width / 2, search.top + search.height / 2) : null,
      colour: getComputedStyle(document.querySelector('#section-overlay .markdown-body span')).color,
      alignment: getComputedStyle(document.querySelector('#section-overlay .markdown-body p[style]')).textAlign,
    };`);
  assert.equal(facts.position, 'fixed', 'the note keeps its style attribute');
  assert.equal(facts.overNeighbour, 'section-neighbour');
  assert.equal(facts.overSearch, null);
  assert.equal(facts.colour, 'rgb(200, 0, 0)');
  assert.equal(facts.alignment, 'center');
});

/** A real click (WebDriver pointer actions) in the middle of the element `css`; the card it reached. */
async function clickOn(css) {
  const point = await app.execute(`
    const element = document.querySelector(arguments[0]);
    element.scrollIntoView({ block: 'center' });
    const box = element.getBoundingClientRect();
    window.__clicked = null;
    document.addEventListener('click', (event) => {
      window.__clicked = event.target.closest('.note-card')?.id ?? null;
    }, { capture: true, once: true });
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`, css);
  await app.webdriver('POST', '/actions', {
    actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: point.x, y: point.y, origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }],
  });
  return app.waitFor(() => app.execute('return window.__clicked;'), { what: `the click on ${css}` });
}

test('a real click on the neighbour card does not open the note\'s link', async () => {
  assert.equal(await clickOn('#section-neighbour .markdown-body p:nth-of-type(2)'), 'section-neighbour');
  // The neighbour's own link does open, after the click above: had that click opened the note's
  // link, the system's handler would have been started first.
  assert.equal(await clickOn('#section-neighbour .markdown-body a'), 'section-neighbour');
  await app.waitFor(async () => (await openedAddresses()).includes(NEIGHBOUR_URL), { what: 'the neighbour\'s link to open' });
  assert.deepEqual(await openedAddresses(), [NEIGHBOUR_URL]);
});

test('notes nested thousands of levels deep are drawn, with the rest of the document', async () => {
  await openDocument('deep.json', DEEP_DOCUMENT);
  assert.deepEqual(await undrawnCards(DEEP_DOCUMENT.slice(0, 1)), []);
  const dashes = await app.execute(`
    const body = document.querySelector('#section-dashes .markdown-body');
    let depth = 0;
    for (let element = body; element.lastElementChild; element = element.lastElementChild) depth += 1;
    return { depth, text: body.textContent.includes('- - - x') };`);
  // A hundred lists, each with its item; the rest is text.
  assert.deepEqual(dashes, { depth: 200, text: true });
  assert.deepEqual(await undrawnCards(DEEP_DOCUMENT.slice(1)), []);
});
