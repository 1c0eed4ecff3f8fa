// A large document in the real program: cards far from view stay light until
// they come near, and a title clicked in the sidebar still brings its card to
// the top of the list.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { closeApp, count, waitForElement, waitForMenuEvents, writeDocument } from './views-helpers.mjs';

const NOTES = 1500;
let app;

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
  const path = join(app.home, 'large.json');
  await writeDocument(path, sections);
  await app.invoke('save_last_opened_file', { path });
  await app.restart();
  await waitForElement(app, `#section-n${NOTES - 1}`, 'the large document');
  await waitForMenuEvents(app);
});

after(async () => {
  await closeApp(app);
});

test('only cards near the visible part of the list are drawn in full', async () => {
  assert.equal(await count(app, '.note-card'), NOTES);
  await app.waitFor(async () => (await count(app, '.markdown-body .copy-button')) > 0, { what: 'the first bodies' });
  const drawn = await count(app, '.markdown-body .copy-button');
  assert.ok(drawn < 100, `${drawn} bodies drawn`);
  // Every card still has its element id, so the sidebar can reach it.
  assert.equal(await count(app, '.note-card[id^="section-n"]'), NOTES);
});

test('a title clicked in the sidebar brings its card, drawn, to the top of the list', async () => {
  const target = 'n500';
  await app.execute(`
    const item = [...document.querySelectorAll('.toc-item')].find((b) => b.textContent === 'Note 500');
    item.scrollIntoView();
    return null;`);
  await app.execute(`
    [...document.querySelectorAll('.toc-item')].find((b) => b.textContent === 'Note 500').click();
    return null;`);
  await app.waitFor(async () => {
    const state = await app.execute(`
      const card = document.getElementById(arguments[0]);
      const list = document.querySelector('.document-view');
      return {
        offset: card.getBoundingClientRect().top - list.getBoundingClientRect().top,
        drawn: !!card.querySelector('.copy-button'),
      };`, `section-${target}`);
    return Math.abs(state.offset) <= 2 && state.drawn;
  }, { what: 'the clicked card at the top of the list', timeoutMs: 90000, intervalMs: 500 });
});
