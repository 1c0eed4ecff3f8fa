// A large document in the real program: only the cards near the visible part
// of the list are in the page, a title clicked in the sidebar still brings its
// far card to the top of the list, and cards drawn above the visible part do
// not move what is on screen.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { readFile } from 'node:fs/promises';
import { click, closeApp, count, waitForElement, waitForMenuEvents, writeDocument } from './views-helpers.mjs';

const NOTES = 1500;
let app;
let documentPath;
let written;

function timestamp(i) {
  const d = new Date(2026, 0, 1, 0, i);
  const two = (n) => String(n).padStart(2, '0');
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()} - ${two(d.getHours())}:${two(d.getMinutes())}`;
}

before(async () => {
  app = await startApp();
  const sections = [];
  for (let i = 0; i < NOTES; i += 1) {
    sections.push({
      id: `n${i}`,
      title: `Note ${i}`,
      content: `Text of note ${i} #topic${i % 7}\n\n\`\`\`\nfunction f${i}(x) { return x * ${i}; }\n\`\`\`\n\nA second paragraph.`,
      tags: [],
      timestamp: timestamp(i),
    });
  }
  // The oldest note (last in the list, never drawn here) makes the document long enough to be
  // sent to the program in parts when saved.
  sections[0].content = `${'A long body. '.repeat(200000)}#long`;
  documentPath = join(app.home, 'large.json');
  await writeDocument(documentPath, sections);
  written = sections;
  const path = documentPath;
  await app.invoke('save_last_opened_file', { path });
  await app.restart();
  await waitForElement(app, `#section-n${NOTES - 1}`, 'the large document');
  await waitForMenuEvents(app);
});

after(async () => {
  await closeApp(app);
});

test('only the cards near the visible part of the list are in the page, in a list as tall as all of them', async () => {
  await app.waitFor(async () => (await count(app, '.markdown-body .copy-button')) > 0, { what: 'the first bodies' });
  const cards = await count(app, '.note-card');
  assert.ok(cards > 0 && cards < 100, `${cards} cards in the page`);
  const entries = await count(app, '.toc-item');
  assert.ok(entries > 0 && entries < 200, `${entries} sidebar entries in the page`);
  // The gaps stand in for the rest: both lists scroll over all notes.
  const heights = await app.execute(`return [document.querySelector('.document-view').scrollHeight,
    document.querySelector('.note-list').scrollHeight];`);
  assert.ok(heights[0] > NOTES * 150, `note list ${heights[0]} px high`);
  assert.ok(heights[1] > NOTES * 25, `sidebar list ${heights[1]} px high`);
});

/** Scrolls the sidebar's list until the entry titled `title` is in the page; clicks it. */
async function clickSidebarEntry(title) {
  const found = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const list = document.querySelector('.note-list');
    const find = () => [...list.querySelectorAll('.toc-item')].find((b) => b.textContent === arguments[0]);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    (async () => {
      for (let top = 0; !find() && top <= list.scrollHeight; top += list.clientHeight) {
        list.scrollTop = top;
        await frame();
      }
      const item = find();
      item?.scrollIntoView();
      item?.click();
      done(!!item);
    })();`, title);
  assert.ok(found, `sidebar entry ${title}`);
}

function cardPlace(id) {
  return app.execute(`
    const card = document.getElementById(arguments[0]);
    const list = document.querySelector('.document-view');
    return card ? {
      offset: card.getBoundingClientRect().top - list.getBoundingClientRect().top,
      drawn: !!card.querySelector('.copy-button'),
    } : null;`, `section-${id}`);
}

/** Clicks the note's title in the sidebar and waits for its card, drawn, at the top of the list. */
async function bringToTop(n) {
  await clickSidebarEntry(`Note ${n}`);
  await app.waitFor(async () => {
    const place = await cardPlace(`n${n}`);
    return place !== null && Math.abs(place.offset) <= 2 && place.drawn;
  }, { what: 'the clicked card at the top of the list', timeoutMs: 90000, intervalMs: 500 });
}

test('a title clicked in the sidebar brings its far card, drawn, to the top of the list', async () => {
  await bringToTop(500);
});

test('cards drawn above the visible part while scrolling up leave the cards on screen in place', async () => {
  await bringToTop(500);
  const before = await cardPlace('n500');
  // As a user scrolls: a wheel turn, which also lets go of the clicked card kept at the top.
  await app.execute(`const list = document.querySelector('.document-view');
    list.dispatchEvent(new WheelEvent('wheel', { deltaY: -300, bubbles: true }));
    list.scrollTop -= 300;
    return null;`);
  await app.waitFor(async () => {
    const place = await cardPlace('n500');
    return place !== null && Math.abs(place.offset - (before.offset + 300)) <= 2;
  }, { what: 'the card on screen 300 px lower, not moved by the cards drawn above it', timeoutMs: 20000, intervalMs: 250 });
});

test('a change saves the long document byte for byte', async () => {
  await bringToTop(500);
  await click(app, '#section-n500 .delete-btn');
  await click(app, '#section-n500 .delete-btn');
  const expected = JSON.stringify({ version: '1.0', sections: written.filter((s) => s.id !== 'n500') }, null, 2);
  let text = '';
  await app.waitFor(async () => {
    text = await readFile(documentPath, 'utf8');
    return !text.includes('"id": "n500"');
  }, { what: 'the document saved without the deleted note', timeoutMs: 30000, intervalMs: 250 });
  assert.ok(text.length > 2500000, `${text.length} characters saved`);
  assert.ok(text === expected, 'the saved text is the document without the note, laid out as JSON');

  // Saved again after the undo (which puts the note back at the end), as the parts of the text unchanged since the last save stay with
  // the program and only the changed part is sent.
  await click(app, '.sidebar-footer .footer-btn');
  await app.waitFor(async () => {
    text = await readFile(documentPath, 'utf8');
    return text.includes('"id": "n500"');
  }, { what: 'the document saved with the note back', timeoutMs: 30000, intervalMs: 250 });
  const restored = [...written.filter((s) => s.id !== 'n500'), written.find((s) => s.id === 'n500')];
  assert.ok(text === JSON.stringify({ version: '1.0', sections: restored }, null, 2), 'the note is back, last');
});
