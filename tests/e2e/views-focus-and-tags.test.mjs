// With the keyboard only: every control shows where the focus is, in both
// themes, with a ring or border of at least 3:1 against what surrounds it and
// not cut off by a scrolling list; saving an editor with Ctrl+Enter leaves the
// focus on the saved card. A very long tag in the editor stays inside the window.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { click, closeApp, waitForElement, waitForNoElement, restartWithDocument } from './views-helpers.mjs';

const LONG_TAG = '#' + 'a'.repeat(299);
const SECTIONS = [
  {
    id: 'linked',
    title: 'Linked',
    // A link that starts the body, where a ring drawn outside it meets the body's edge.
    content: '[Changelog](https://example.com/changelog) first #work/release\n\n```bash\nmake\n```',
    tags: ['#work/release'],
    timestamp: '02.03.2026 - 10:00',
  },
  { id: 'plain', title: 'Plain', content: 'Body', tags: ['#ops'], timestamp: '01.03.2026 - 10:00' },
  { id: 'long', title: 'Long tag', content: 'Body', tags: [LONG_TAG], timestamp: '01.02.2026 - 10:00' },
];

// Installed in the page: what shows the focus of the focused element, and how well.
const PROBE = String.raw`
  const style = document.createElement('style');
  // Colours are read at once, not halfway through a fade.
  style.textContent = '*, *::before, *::after { transition: none !important; }';
  document.head.append(style);

  const parse = (text) => {
    const n = text.match(/[\d.]+/g).map(Number);
    return { r: n[0], g: n[1], b: n[2], a: n.length > 3 ? n[3] : 1 };
  };
  const over = (top, under) => {
    const mix = (x, y) => x * top.a + y * (1 - top.a);
    return { r: mix(top.r, under.r), g: mix(top.g, under.g), b: mix(top.b, under.b), a: 1 };
  };
  const luminance = (c) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  // The colour seen behind an element: its own and its ancestors' backgrounds, stacked.
  const backdrop = (element) => {
    const layers = [];
    for (let e = element; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c.a > 0) layers.push(c);
      if (c.a === 1) break;
    }
    return layers.reverse().reduce((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
  };
  const clips = (e) => {
    const s = getComputedStyle(e);
    return s.overflowX !== 'visible' || s.overflowY !== 'visible' || /paint|strict|content/.test(s.contain);
  };
  const name = (e) => {
    const classes = [...e.classList].filter((c) => !c.startsWith('svelte-')).join('.');
    const label = e.getAttribute('aria-label') || e.getAttribute('title') || e.textContent.trim().slice(0, 20);
    return e.tagName.toLowerCase() + (classes ? '.' + classes : '') + (e.type === 'checkbox' ? '[checkbox]' : '') +
      (label ? ' "' + label + '"' : '');
  };
  const drawnBorder = (e) => {
    const s = getComputedStyle(e);
    return s.borderBottomStyle !== 'none' && parseFloat(s.borderBottomWidth) >= 1;
  };

  let previous = null;
  // A key press reaches the page a moment after xdotool returns: wait for the focus to move.
  let marked = null;
  window.__markFocus = () => { marked = document.activeElement; return true; };
  window.__focusMoved = () => document.activeElement !== marked;
  window.__focusProbe = () => {
    const element = document.activeElement;
    const rest = previous && previous.element !== element
      ? { name: previous.name, changed: getComputedStyle(previous.box).borderBottomColor !== previous.colour }
      : null;
    previous = null;
    if (!element || element === document.body) return { name: 'body', rest };
    const s = getComputedStyle(element);
    if (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2) {
      const offset = parseFloat(s.outlineOffset);
      const reach = Math.max(0, offset + parseFloat(s.outlineWidth));
      const under = backdrop(offset >= 0 ? element.parentElement : element);
      const ring = over(parse(s.outlineColor), under);
      const r = element.getBoundingClientRect();
      let cutBy = null;
      for (let e = element.parentElement; e && !cutBy; e = e.parentElement) {
        if (!clips(e)) continue;
        const c = e.getBoundingClientRect();
        const left = c.left + e.clientLeft;
        const top = c.top + e.clientTop;
        if (r.left - reach < left - 0.5 || r.top - reach < top - 0.5 ||
            r.right + reach > left + e.clientWidth + 0.5 || r.bottom + reach > top + e.clientHeight + 0.5) {
          cutBy = name(e);
        }
      }
      return { name: name(element), kind: 'ring', ratio: contrast(ring, under), cutBy, rest };
    }
    // Text fields show the focus by the colour of their border, or of the box they sit in.
    let box = element;
    for (let k = 0; k < 3 && box && !drawnBorder(box); k += 1) box = box.parentElement;
    if (!box || !drawnBorder(box)) return { name: name(element), kind: 'none', ratio: 0, rest };
    const colour = getComputedStyle(box).borderBottomColor;
    const inside = backdrop(box);
    const outside = backdrop(box.parentElement);
    const line = parse(colour);
    const ratio = Math.min(contrast(over(line, inside), inside), contrast(over(line, outside), outside));
    previous = { element, box, colour, name: name(element) };
    return { name: name(element), kind: 'border', ratio, cutBy: null, rest };
  };
  return true;
`;

let app;
let windowId;

before(async () => {
  app = await startApp();
  await restartWithDocument(app, 'notes.json', SECTIONS, '#section-linked .markdown-body a');
  windowId = await app.windowId();
});

after(async () => {
  await closeApp(app);
});

async function pressKey(key) {
  await app.xdotool('key', '--clearmodifiers', key);
}

/** Presses Tab and answers what shows the focus where it went. */
async function tabOnce() {
  await app.execute('return window.__markFocus();');
  await pressKey('Tab');
  await app.waitFor(() => app.execute('return window.__focusMoved();'), { what: 'the focus to move', timeoutMs: 5000 });
  return app.execute('return window.__focusProbe();');
}

async function focusWindow() {
  await app.xdotool('windowactivate', '--sync', windowId).catch(() => app.xdotool('windowfocus', '--sync', windowId));
}

/** Tabs through the page from its start until the focus comes round again; what each stop showed. */
async function tabThroughPage(limit = 80) {
  await app.execute('document.activeElement?.blur(); return null;');
  await focusWindow();
  const stops = [];
  for (let i = 0; i < limit; i += 1) {
    const stop = await tabOnce();
    if (stops.length > 0 && stop.name === stops[0].name) break;
    stops.push(stop);
  }
  return stops;
}

function faults(stops, theme) {
  const found = [];
  for (const stop of stops) {
    if (stop.name === 'body') continue;
    if (stop.kind === 'none') found.push(`${theme}: ${stop.name} shows no focus`);
    else if (stop.ratio < 3) found.push(`${theme}: ${stop.name} ${stop.kind} at ${stop.ratio.toFixed(2)}:1`);
    if (stop.cutBy) found.push(`${theme}: ${stop.name} ring cut off by ${stop.cutBy}`);
    if (stop.rest && !stop.rest.changed) found.push(`${theme}: ${stop.rest.name} looks the same unfocused`);
  }
  return found;
}

async function setDark(dark) {
  const isDark = () => app.execute('return document.body.classList.contains("dark-mode");');
  if ((await isDark()) !== dark) await app.emit('dark-mode-toggle', null);
  await app.waitFor(async () => (await isDark()) === dark, { what: `the ${dark ? 'dark' : 'light'} theme` });
}

test('every control shows the focus at 3:1 or more, in both themes', async (t) => {
  // Everything that takes the focus at once: the tag tree, a compose panel
  // with a chip, a card with a link and a copy button, and an open editor.
  await click(app, '.nav-btn:nth-child(2)');
  await click(app, '.chevron');
  await click(app, '.toolbar-btn');
  await waitForElement(app, '.compose-panel .tag-text-input');
  await app.execute(`
    const field = document.querySelector('.compose-panel .tag-text-input');
    field.value = 'chip';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    return null;`);
  await waitForElement(app, '.compose-panel .tag-remove');
  await click(app, '#section-plain .edit-btn');
  await waitForElement(app, '#section-plain.note-editor');
  assert.equal(await app.execute(PROBE), true);

  const all = [];
  for (const dark of [false, true]) {
    const theme = dark ? 'dark' : 'light';
    await setDark(dark);
    const stops = await tabThroughPage();
    // The recent list shows in place of the tag tree.
    await click(app, '.nav-btn:nth-child(3)');
    await focusWindow();
    stops.push(await tabOnce());
    await click(app, '.nav-btn:nth-child(2)');
    // The settings dialog keeps the focus inside it.
    await app.emit('show-settings', null);
    await waitForElement(app, '.modal-content select');
    await focusWindow();
    for (let i = 0; i < 5; i += 1) stops.push(await tabOnce());
    await pressKey('Escape');
    await waitForNoElement(app, '.modal-backdrop');

    const names = stops.map((stop) => stop.name);
    for (const wanted of ['[checkbox]', 'textarea.body-input', 'button.tag-remove', 'a "Changelog"', 'button.copy-button',
      'button.tag-btn', 'button.chevron', 'button.toc-item', 'button.recent-item', 'button.edit-btn',
      'textarea.edit-content', 'button.save-btn "Save"', 'select', 'button.close-btn', 'button.save-btn "Save Settings"']) {
      assert.ok(names.some((n) => n.includes(wanted)), `${theme}: the walk reached ${wanted} (${names.join(', ')})`);
    }
    t.diagnostic(`${theme}: ${stops.filter((s) => s.kind).map((s) => `${s.name} ${s.kind} ${s.ratio.toFixed(2)}`).join('; ')}`);
    all.push(...faults(stops, theme));
  }
  assert.deepEqual(all, []);
  await setDark(false);
});

test('Ctrl+Enter saves the editor and leaves the focus on the saved card, visibly', async () => {
  if (!(await app.execute('return !!document.querySelector("#section-plain.note-editor");'))) {
    await click(app, '#section-plain .edit-btn');
  }
  await app.execute('document.querySelector("#section-plain .edit-title").focus(); return null;');
  await app.pressKeys('ctrl+Return');
  await waitForElement(app, '#section-plain.note-card', 'the saved card');
  const focus = await app.waitFor(() => app.execute(`
    const card = document.querySelector('#section-plain.note-card');
    return document.activeElement === card &&
      { visible: card.matches(':focus-visible'), outline: getComputedStyle(card).outlineStyle };`),
  { what: 'the focus on the saved card' });
  assert.deepEqual(focus, { visible: true, outline: 'solid' });
});

test('a 300-character tag in the editor keeps the document view inside a 960 px window', async () => {
  await app.xdotool('windowsize', '--sync', windowId, '960', '800');
  await app.waitFor(async () => (await app.execute('return window.innerWidth;')) === 960, { what: 'a 960 px window' });
  await click(app, '#section-long .edit-btn');
  await waitForElement(app, '#section-long.note-editor .tag-chip');
  const sizes = await app.execute(`
    const view = document.querySelector('.document-view');
    const chip = document.querySelector('#section-long .tag-chip');
    return {
      window: window.innerWidth,
      viewRight: Math.round(view.getBoundingClientRect().right),
      viewScroll: view.scrollWidth - view.clientWidth,
      pageScroll: document.documentElement.scrollWidth - window.innerWidth,
      chipInside: chip.getBoundingClientRect().right <= view.getBoundingClientRect().right,
      chipText: chip.textContent.includes(arguments[0]),
    };`, LONG_TAG);
  assert.deepEqual(sizes, { window: 960, viewRight: 960, viewScroll: 0, pageScroll: 0, chipInside: true, chipText: true });
});
