// Known script-injection payloads as notes in the real program: every card is drawn, every element
// of its body gets the events its handlers would listen to, and no script runs: no payload's
// counter moves and no message box opens. A control that runs the same code in the page outside
// the notes proves that both signs would show.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFile } from 'node:fs/promises';
import { startApp } from './harness.mjs';
import { closeApp, pageAtRest, waitForMenuEvents, restartWithDocument } from './views-helpers.mjs';
import { XSS_PAYLOADS, HIT } from './xss-payloads.mjs';

let app;

// A plain paragraph before each payload tells when the card's body has been drawn.
const marker = (index) => `XSSMARK${index}`;

const SECTIONS = XSS_PAYLOADS.map((payload, index) => ({
  id: `xss${index}`,
  // Titles are page text too.
  title: payload,
  content: `${marker(index)}\n\n${payload}`,
  tags: [],
  timestamp: '01.12.2026 - 08:00',
}));

before(async () => {
  app = await startApp();
  await restartWithDocument(app, 'hostile.json', SECTIONS, `#section-${SECTIONS[0].id}`);
});

after(async () => {
  await closeApp(app);
});

/**
 * Brings each card into view, one at a time, until its body has been drawn. A card is found by its
 * element id, or else by its title.
 */
async function drawCards(cards) {
  // In small batches, so that no page script runs into the session's script time-out.
  const undrawn = [];
  for (let from = 0; from < cards.length; from += 4) {
    undrawn.push(...await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const cards = arguments[0];
      const find = ({ id, title }) => id ? document.getElementById(id)
        : [...document.querySelectorAll('.note-card')].find((c) => c.querySelector('h2')?.textContent === title);
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      (async () => {
        const missing = [];
        for (const wanted of cards) {
          let drawn = false;
          // Up to five seconds a card: four of them stay within the script time-out.
          for (const until = performance.now() + 5000; !drawn && performance.now() < until;) {
            const card = find(wanted);
            card?.scrollIntoView({ block: 'center' });
            drawn = !!card && [...card.querySelectorAll('.markdown-body')].some((b) => b.textContent.includes(wanted.marker));
            if (!drawn) await frame();
          }
          if (!drawn) missing.push(wanted.id || wanted.title);
        }
        done(missing);
      })();`, cards.slice(from, from + 4)));
  }
  assert.deepEqual(undrawn, [], 'every note body drawn');
}

/** Everything in the note bodies that could run script once drawn. */
function scriptRisksOnPage() {
  return app.execute(`
    const risks = [];
    const url = (v) => v.replace(/[\\u0000-\\u0020\\u007f-\\u009f]/g, '').toLowerCase();
    for (const card of document.querySelectorAll('.note-card')) {
      for (const el of card.querySelectorAll('*')) {
        const name = el.localName;
        if (['script', 'iframe', 'frame', 'object', 'embed', 'base', 'meta', 'link', 'form', 'style'].includes(name)) {
          risks.push(card.id + ': <' + name + '>');
        }
        for (const attr of el.attributes) {
          const a = attr.name.toLowerCase();
          if (a.startsWith('on') || a === 'srcdoc') risks.push(card.id + ': ' + a + ' on <' + name + '>');
          if (/(^|:)(href|src|action|formaction|data|poster)$/.test(a) && /^(javascript|vbscript|data:text)/.test(url(attr.value))) {
            risks.push(card.id + ': ' + a + '=' + attr.value);
          }
        }
      }
    }
    return risks;`);
}

/** Fires at every element of the note bodies the events that injected handlers would wait for. */
function provokeHandlers() {
  return app.execute(`
    const names = ['mouseover', 'mouseenter', 'mousemove', 'focus', 'focusin', 'blur', 'load', 'error', 'toggle',
      'animationstart', 'animationend', 'transitionend', 'begin', 'start', 'pointerover', 'input', 'change'];
    let fired = 0;
    for (const el of document.querySelectorAll('.note-card .markdown-body *, .note-card h2')) {
      for (const name of names) {
        el.dispatchEvent(new Event(name, { bubbles: true }));
        fired += 1;
      }
      // No clicks on links or buttons: those act on purpose (open a browser, copy).
      if (!el.closest('a, button')) el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      if (typeof el.focus === 'function') el.focus();
    }
    return fired;`);
}

test('no payload runs script when the notes are drawn and their elements provoked', async () => {
  await drawCards(SECTIONS.map((section, index) => ({ id: `section-${section.id}`, marker: marker(index) })));
  assert.deepEqual(await scriptRisksOnPage(), []);
  assert.ok(await provokeHandlers() > 0);
  // Image errors, animations and frames settle on their own time.
  assert.deepEqual(await pageAtRest(app), []);
  assert.equal(await app.execute('return window.__xssHits ?? 0;'), 0);
});

test('the same payloads typed into the search field run nothing', async () => {
  // The search filters by the payload text; the matching cards are drawn again.
  for (const payload of XSS_PAYLOADS.slice(0, 10)) {
    await app.execute(`
      const field = document.querySelector('.search-input');
      if (field) { field.value = arguments[0]; field.dispatchEvent(new Event('input', { bubbles: true })); }
      return null;`, payload);
    assert.deepEqual(await pageAtRest(app), [], payload);
  }
  await app.execute(`
    const field = document.querySelector('.search-input');
    if (field) { field.value = ''; field.dispatchEvent(new Event('input', { bubbles: true })); }
    return null;`);
  assert.deepEqual(await pageAtRest(app), []);
  assert.equal(await app.execute('return window.__xssHits ?? 0;'), 0);
});

test('payloads in a Markdown file that the page imports run nothing either', async () => {
  // One note per level-2 heading: payloads that bring their own heading would split a note.
  const imported = XSS_PAYLOADS.filter((payload) => !/(^|\n)## /.test(payload)).slice(0, 24);
  const markdown = imported.map((payload, index) => `## Imported ${index}\n${marker(index)}\n\n${payload}`).join('\n\n');
  const mdPath = join(app.home, 'hostile.md');
  await writeFile(mdPath, markdown);
  await app.invoke('save_last_opened_file', { path: mdPath });
  await app.restart();
  await waitForMenuEvents(app);
  await drawCards(imported.map((_, index) => ({ title: `Imported ${index}`, marker: marker(index) })));
  assert.deepEqual(await scriptRisksOnPage(), []);
  assert.ok(await provokeHandlers() > 0);
  assert.deepEqual(await pageAtRest(app), []);
  assert.equal(await app.execute('return window.__xssHits ?? 0;'), 0);
});

test('control: the same code, run by the page on the same event, is seen by both checks', async () => {
  // Not as an inline handler: the page's content-security policy refuses those even outside the sanitiser.
  await app.execute(`
    const probe = document.createElement('div');
    probe.id = 'xss-control';
    const image = document.createElement('img');
    image.addEventListener('error', () => ${HIT});
    image.src = 'x-missing';
    probe.append(image);
    document.body.append(probe);
    return null;`);
  await app.waitFor(async () => (await app.execute('return window.__xssHits ?? 0;')) === 1, { what: 'the control to run' });
  await app.waitFor(async () => (await app.windowState()).messageBoxes.length === 1, { what: 'the control\'s message box' });
  await app.closeMessageBoxes();
  await app.execute(`document.getElementById('xss-control').remove(); return null;`);
});
