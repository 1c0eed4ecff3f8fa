// Measures large documents inside the real program: open, search, scroll, save, memory; and a
// document with one long note: drawing it, and search keystrokes while it is drawn.
//
//   JOTTIQUE_E2E_BINARY=build/tests/e2e/jottique-e2e node bench/bench.mjs [--runs N] [--sizes 1000,10000]
//       [--note-sizes 1000000,20000000] [--block-notes table:1000000,...] [--only-blocks]
//       [--parts documents,long,blocks,fresh] [--json FILE]
//
// --parts picks what runs: the documents of generated notes in one program (open, search, scroll,
// save, memory), the long notes in it, the notes made of one large block in it, and the memory of
// a program started for each open. --block-notes: those notes of one large block, KIND:CHARACTERS
// each (generateLargeBlock), drawn as the long notes are; --only-blocks is --parts blocks.
//
// Runs the test entry binary under Xvfb through the end-to-end harness (its own display and
// temporary HOME), so it never touches a real user's files. Times come from the page itself:
// performance.now() at the user's action (a click, a key press) to the end of the first frame
// that shows the result (see page-probe.js). Prints one line per figure: median, min, max.

import { readFileSync, writeFileSync, mkdirSync, copyFileSync, watch, statSync, readdirSync, rmSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { dirname, join, basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, makeHome } from '../tests/e2e/harness.mjs';
import { median } from './stats.mjs';
import { generateDocument, generateLongNoteDocument, LONG_NOTE_END } from './generate-notes.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const PROBE = readFileSync(join(HERE, 'page-probe.js'), 'utf8');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const RUNS = Number(option('runs', '3'));
const PARTS = new Set(process.argv.includes('--only-blocks') ? ['blocks']
  : option('parts', 'documents,long,blocks,fresh').split(','));
const SIZES = PARTS.has('documents') || PARTS.has('fresh')
  ? option('sizes', '1000,10000').split(',').filter(Boolean).map(Number) : [];
// Lengths in characters of the long note, each in a document of its own.
const NOTE_SIZES = PARTS.has('long')
  ? option('note-sizes', '1000000,20000000').split(',').filter(Boolean).map(Number) : [];
const JSON_OUT = option('json', '');
// Notes of one large block of each kind, 1 MB each, and a table of 20 MB.
const BLOCK_NOTES = !PARTS.has('blocks') ? [] : option('block-notes',
  'table:1000000,bullets:1000000,deep-list:1000000,ordered:1000000,code:1000000,paragraph:1000000,table:20000000')
  .split(',').filter(Boolean).map((entry) => {
    const [kind, chars] = entry.split(':');
    return { kind, bytes: Number(chars) };
  });
// Keys typed into the search field, one figure per key press; then erased key by key.
const SEARCH_WORD = 'lant';
// Where the note list is scrolled to, as fractions of its height (unseen parts of the list).
const SCROLL_STOPS = [0.2, 0.5, 0.8];
// A page step that takes longer than this has failed (drawing a long note: LONG_STEP_MS).
const PAGE_STEP_MS = 300000;
const LONG_STEP_MS = 1800000;
const LONG_NOTE_ONCE_FROM = 5e6;
// A fresh program's page is left this long after start, and after the open before its memory is read.
const FRESH_START_SETTLE_MS = 2000;
const FRESH_OPEN_SETTLE_MS = 1000;
// Then read again this much later: what the page keeps once its work after the open is done.
const FRESH_LATER_MS = 30000;

const figures = new Map();

function record(name, size, value) {
  if (value === null || value === undefined || Number.isNaN(value)) return;
  const key = `${name}\u0000${size}`;
  if (!figures.has(key)) figures.set(key, { name, size, values: [] });
  figures.get(key).values.push(value);
}

function log(...parts) {
  process.stderr.write(parts.join(' ') + '\n');
}

// ---------------------------------------------------------------------------------------------
// Documents

function matches(section, query) {
  const has = (value) => typeof value === 'string' && value.toLowerCase().includes(query);
  return has(section.title) || has(section.content) || has(section.timestamp) ||
    (Array.isArray(section.tags) && section.tags.some(has));
}

function countMatching(doc, text) {
  if (text === '') return doc.sections.length;
  const query = text.toLowerCase();
  return doc.sections.filter((section) => matches(section, query)).length;
}

// ---------------------------------------------------------------------------------------------
// Process memory

function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      table.push({ pid: Number(entry), ppid, name });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function descendants(table, root) {
  const found = [root];
  for (let i = 0; i < found.length; i += 1) {
    for (const p of table) if (p.ppid === found[i].pid) found.push(p);
  }
  return found;
}

// PSS and the process's own data (anonymous: heaps, the script engine's, stacks; memory no file
// is behind), in KiB. PSS also counts a share of every library page the process maps (WebKit's
// and its graphics stack's, 100 MiB and more), smaller the more programs on the machine map them.
function memoryKiB(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: field('Pss'), own: field('Anonymous') };
  } catch {
    return { pss: 0, own: 0 };
  }
}

/** The program and every process below it (WebKit's web and network processes). */
function programTree(driverPid) {
  const table = processTable();
  const program = table.find((p) => p.ppid === driverPid && !/WebKit/.test(p.name));
  return program ? descendants(table, program) : null;
}

// Times in /proc/<pid>/stat are in clock ticks of 1/100 s (USER_HZ, the same on every Linux).
const TICK_MS = 10;

function cpuMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  } catch {
    return 0;
  }
}

/**
 * CPU time (user and system) the program's processes have used so far. A step's CPU time is
 * the difference of two readings: unlike its wall time, it hardly grows when other work shares
 * the cores.
 */
function programTreeCpuMs(driverPid) {
  const tree = programTree(driverPid);
  return tree ? tree.reduce((sum, p) => sum + cpuMs(p.pid), 0) : null;
}

/**
 * PSS and anonymous memory of the program and every process below it (WebKit's web and network
 * processes), with each process's.
 */
function programTreeMemory(driverPid) {
  const tree = programTree(driverPid);
  if (!tree) return null;
  const each = tree.map((p) => ({ name: p.name, ...memoryKiB(p.pid) }));
  const mib = (kib) => Math.round(kib / 1024);
  return {
    totalKiB: each.reduce((sum, p) => sum + p.pss, 0),
    anonymousKiB: each.reduce((sum, p) => sum + p.own, 0),
    processes: each.map((p) => `${p.name}:${mib(p.pss)}MiB(anonymous ${mib(p.own)})`).join(' '),
  };
}

// ---------------------------------------------------------------------------------------------
// Page steps

// A page script that may wait long for a busy page (the harness gives up after 40 s).
async function webdriverSlow(app, method, path, body) {
  const response = await fetch(`${app.base}/session/${app.session}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(PAGE_STEP_MS),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
  return json.value;
}

function executeSlow(app, script, ...args) {
  return webdriverSlow(app, 'POST', '/execute/sync', { script, args });
}

// Runs an async function body in the page and polls for its result, so that steps which
// take longer than WebDriver's script time-out (a slow build on a large document) still finish.
function page(app, body, ...args) {
  return pageWithin(PAGE_STEP_MS, app, body, ...args);
}

async function pageWithin(limitMs, app, body, ...args) {
  const id = await executeSlow(app, 
    `const b = window.__bench;
     const id = (b.jobCounter = (b.jobCounter || 0) + 1);
     b.jobs = b.jobs || {};
     b.jobs[id] = { done: false };
     (async function () { ${body} }).apply(null, arguments).then(
       (value) => { b.jobs[id] = { done: true, ok: true, value }; },
       (e) => { b.jobs[id] = { done: true, ok: false, error: String((e && e.stack) || e) }; });
     return id;`,
    ...args);
  const deadline = Date.now() + limitMs;
  for (;;) {
    await sleep(100);
    const job = await executeSlow(app,
      'const jobs = window.__bench.jobs; const job = jobs[arguments[0]]; if (job.done) delete jobs[arguments[0]]; return job;',
      id);
    if (job.done) {
      if (!job.ok) throw new Error(job.error);
      return job.value;
    }
    if (Date.now() > deadline) throw new Error(`page step did not finish within ${limitMs} ms`);
  }
}

async function installProbe(app) {
  await app.execute(`${PROBE}\nreturn !!window.__bench;`);
}

async function newDocument(app) {
  await app.emit('file-new', null);
  await page(app, `
    const started = performance.now();
    while (b.listedCount() !== 0 && performance.now() - started < 20000) await new Promise((r) => setTimeout(r, 20));
    await b.settle();`);
}

async function measureOpen(app, path, expected) {
  return page(app, `
    const [path, expected] = arguments;
    const recent = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((x) => x.textContent.includes('Recent'));
    if (!recent.classList.contains('active')) { recent.click(); await b.settle(3); }
    const item = [...document.querySelectorAll('.recent-item')].find((x) => x.title === path);
    if (!item) throw new Error('no recent entry for ' + path);
    delete b.arrivals.open_document;
    const t0 = performance.now();
    item.click();
    const painted = await b.paintedWhen(() => b.listedCount() === expected && b.screenDrawn(), 280000);
    const arrived = b.arrivals.open_document;
    const settled = await b.settle();
    return { total: painted - t0, afterText: arrived ? painted - arrived : null, textArrived: arrived ? arrived - t0 : null, settled };`,
  path, expected);
}

async function measureScroll(app, fraction) {
  return page(app, `
    const [fraction] = arguments;
    const view = b.view();
    const t0 = performance.now();
    view.scrollTop = Math.round((view.scrollHeight - view.clientHeight) * fraction);
    const painted = await b.paintedWhen(() => b.screenDrawn(), 280000);
    await b.settle();
    return painted - t0;`, fraction);
}

async function searchField(app) {
  const found = await app.webdriver('POST', '/element', { using: 'css selector', value: '.search-input' });
  return Object.values(found)[0];
}

/** Key press to the filtered list painted; then waits for the page to settle (or `pauseMs`). */
async function measureKey(app, field, key, expected, pauseMs = null) {
  await executeSlow(app, `
    const [expected] = arguments;
    const b = window.__bench;
    b.keydown = null;
    b.pending = null;
    b.pending = b.paintedWhen(() => b.keydown !== null && b.listedCount() === expected &&
      (expected === 0 || b.screenDrawn()), 280000);`, expected);
  await webdriverSlow(app, 'POST', `/element/${field}/value`, { text: key });
  return page(app, `
    const [pauseMs] = arguments;
    const painted = await b.pending;
    const took = painted - b.keydown;
    if (pauseMs === null) await b.settle(6);
    else await new Promise((r) => setTimeout(r, pauseMs));
    return took;`, pauseMs);
}

/**
 * The floor under a search keystroke: the search word's keys typed and erased again, their input
 * event stopped before the page's handlers see it, so that only the search field changes; timed
 * as measureKey times a search key (the list stays as `expected` says).
 */
async function measureFloorKeys(app, field, expected) {
  await executeSlow(app, `
    const b = window.__bench;
    b.stopInput = (event) => event.stopImmediatePropagation();
    window.addEventListener('input', b.stopInput, true);`);
  try {
    const took = [];
    for (const key of [...SEARCH_WORD, ...Array.from(SEARCH_WORD, () => '\uE003')]) {
      took.push(await measureKey(app, field, key, expected));
    }
    return took;
  } finally {
    await executeSlow(app, `window.removeEventListener('input', window.__bench.stopInput, true);`);
  }
}

// ---------------------------------------------------------------------------------------------
// A long note

/**
 * Opens the document with the long note: the first screen painted (the long note's card showing
 * the start of its body), then search keystrokes while the rest is drawn; the body drawn (lexed
 * and cut into parts, those near the view made and painted) and every part made, both watched
 * from the click on; with the longest time between two frames until then.
 */
async function measureLongNote(app, field, file, doc) {
  const id = doc.sections[0].id;
  const first = await page(app, `
    const [path, expected, id, last] = arguments;
    const recent = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((x) => x.textContent.includes('Recent'));
    if (!recent.classList.contains('active')) { recent.click(); await b.settle(3); }
    const item = [...document.querySelectorAll('.recent-item')].find((x) => x.title === path);
    if (!item) throw new Error('no recent entry for ' + path);
    b.stopFrames = b.watchFrames();
    performance.clearMarks('jottique-body-drawn');
    performance.clearMarks('jottique-body-made');
    const t0 = performance.now();
    b.longOpenedAt = t0;
    item.click();
    // Watched from the click on, frame by frame, while the keys below are typed.
    b.longDrawn = b.paintedWhen(() => b.bodyDrawnTo(id, last), ${LONG_STEP_MS - 10000});
    // A body drawn whole, or by a page that makes every part before the body is drawn (its mark
    // does not count the parts made), is made once drawn.
    b.longMade = b.paintedWhen(() => b.bodyMadeProfile() !== null || (b.bodyDrawnTo(id, last) &&
      (!b.cardBody(id).querySelector(':scope > .markdown-gap') || b.bodyProfile()?.made === undefined)), ${LONG_STEP_MS - 10000});
    const painted = await b.paintedWhen(() => b.listedCount() === expected && b.screenDrawn() && b.cardBody(id)?.firstChild, 280000);
    b.longFirstScreenAt = painted;
    return painted - t0;`, file, doc.sections.length, id, LONG_NOTE_END);
  const keys = [];
  let typed = '';
  for (const key of SEARCH_WORD) {
    typed += key;
    keys.push(await measureKey(app, field, key, countMatching(doc, typed), 50));
  }
  while (typed.length > 0) {
    typed = typed.slice(0, -1);
    keys.push(await measureKey(app, field, '\uE003', countMatching(doc, typed), 50));
  }
  const stillDrawing = await executeSlow(app, 'return !window.__bench.bodyDrawnTo(arguments[0], arguments[1]);', id, LONG_NOTE_END);
  const done = await pageWithin(LONG_STEP_MS, app, `
    const painted = await b.longDrawn;
    const drawn = painted - b.longOpenedAt;
    const profile = b.bodyProfile();
    // Parts far from the view are made afterwards, in idle turns (none for a body drawn whole).
    const madeAt = await b.longMade;
    const frames = b.stopFrames(b.longFirstScreenAt);
    const made = madeAt - b.longOpenedAt;
    const madeProfile = b.bodyMadeProfile();
    await b.settle();
    return { drawn, made, frames, profile, madeProfile };`);
  return { first, keys, stillDrawing, drawn: done.drawn, made: done.made, frames: done.frames, profile: done.profile,
    madeProfile: done.madeProfile };
}

function waitForReplace(file, timeoutMs = 20000) {
  const before = statSync(file).ino;
  return new Promise((resolve, reject) => {
    const watcher = watch(dirname(file), (event, name) => {
      if (name !== basename(file)) return;
      const at = performance.timeOrigin + performance.now();
      let ino;
      try {
        ino = statSync(file).ino;
      } catch {
        return;
      }
      if (ino !== before) {
        clearTimeout(timer);
        watcher.close();
        resolve(at);
      }
    });
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`${file} was not replaced`));
    }, timeoutMs);
  });
}

/** Click to the file replaced: its wall time, and the CPU time of the program's processes meanwhile. */
async function measureSave(app, file, action) {
  const replaced = waitForReplace(file);
  const cpuBefore = programTreeCpuMs(app.driver.pid);
  const clicked = await page(app, `
    const [action] = arguments;
    let button;
    if (action === 'delete') {
      const card = b.visibleCards()[0];
      button = card.querySelector('.delete-btn');
      button.click();
      await new Promise((r) => setTimeout(r, 50));
      button = card.querySelector('.delete-btn');
    } else {
      button = document.querySelector('.sidebar-footer .footer-btn');
    }
    const at = performance.timeOrigin + performance.now();
    button.click();
    return at;`, action);
  const at = await replaced;
  const cpuAfter = programTreeCpuMs(app.driver.pid);
  await page(app, 'await b.settle(6);');
  return { took: at - clicked, cpu: cpuBefore === null || cpuAfter === null ? null : cpuAfter - cpuBefore };
}

// ---------------------------------------------------------------------------------------------
// Run

/** A document of generated notes is named by their number; one with a long note, by its length. */
function documentLabel(size) {
  return typeof size === 'number' ? `${size} notes` : size;
}

function noteLabel(bytes, kind = 'note') {
  return `${bytes / 1e6} MB ${kind}`;
}

function printTable(goals) {
  const rows = [['figure', 'document', 'median', 'min', 'max', 'n', 'goal']];
  const unit = (name, v) => (name.startsWith('memory') ? `${v.toFixed(0)} MiB` : `${v.toFixed(1)} ms`);
  for (const { name, size, values } of figures.values()) {
    const goal = goals[`${name}@${size}`] ?? '';
    rows.push([name, documentLabel(size), unit(name, median(values)), unit(name, Math.min(...values)),
      unit(name, Math.max(...values)), String(values.length), goal]);
  }
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
  const line = (r) => r.map((cell, i) => (i < 2 ? cell.padEnd(widths[i]) : cell.padStart(widths[i]))).join('  ');
  console.log(line(rows[0]));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const r of rows.slice(1)) console.log(line(r));
}

/**
 * The memory after opening a document once in a program started for it (the runs above open
 * every document again in one program, so their figures include what earlier opens left): the
 * click to the first screen, then a second for the page's and the program's work after it.
 */
async function measureFreshOpen(folders, appFolder, size, file, expected) {
  // Else the program would open the last document itself at start.
  rmSync(join(appFolder, 'last_opened.txt'), { force: true });
  const app = await startApp({ folders });
  try {
    await app.webdriver('POST', '/timeouts', { script: PAGE_STEP_MS });
    await installProbe(app);
    await sleep(FRESH_START_SETTLE_MS);
    const open = await measureOpen(app, file, expected);
    await sleep(FRESH_OPEN_SETTLE_MS);
    const memory = programTreeMemory(app.driver.pid);
    if (memory) {
      record('memory: PSS of process tree, fresh program', size, memory.totalKiB / 1024);
      record('memory: anonymous of process tree, fresh program', size, memory.anonymousKiB / 1024);
    }
    log(`fresh program ${size}: open ${open.total.toFixed(0)} ms, ${memory?.processes}`);
    await sleep(FRESH_LATER_MS);
    const later = programTreeMemory(app.driver.pid);
    if (later) record(`memory: anonymous of process tree, fresh program, ${FRESH_LATER_MS / 1000} s later`, size, later.anonymousKiB / 1024);
    log(`  ${FRESH_LATER_MS / 1000} s later: ${later?.processes}`);
  } finally {
    await app.close();
  }
}

async function main() {
  const folders = await makeHome();
  const docsDir = join(folders.home, 'docs');
  mkdirSync(docsDir, { recursive: true });
  const docs = new Map();
  for (const size of SIZES) {
    const doc = generateDocument(size);
    const file = join(docsDir, `notes-${size}.json`);
    writeFileSync(file, JSON.stringify(doc, null, 2));
    docs.set(size, { doc, file });
    log(`generated ${size} notes: ${(statSync(file).size / 1e6).toFixed(1)} MB`);
  }
  const longDocs = new Map();
  for (const bytes of NOTE_SIZES) {
    const doc = generateLongNoteDocument(bytes);
    const file = join(docsDir, `long-note-${bytes}.json`);
    writeFileSync(file, JSON.stringify(doc, null, 2));
    longDocs.set(bytes, { doc, file });
    log(`generated a document with a ${noteLabel(bytes)}: ${(statSync(file).size / 1e6).toFixed(1)} MB`);
  }
  const blockDocs = BLOCK_NOTES.map(({ kind, bytes }) => {
    const doc = generateLongNoteDocument(bytes, 40, 20261213, kind);
    const file = join(docsDir, `block-${kind}-${bytes}.json`);
    writeFileSync(file, JSON.stringify(doc, null, 2));
    log(`generated a document with a ${noteLabel(bytes, kind)}: ${(statSync(file).size / 1e6).toFixed(1)} MB`);
    return { doc, file, bytes, label: noteLabel(bytes, kind) };
  });
  const appFolder = join(folders.configHome, 'com.torvek.jottique');
  mkdirSync(appFolder, { recursive: true, mode: 0o700 });
  const recent = [...SIZES.map((s) => docs.get(s).file), ...NOTE_SIZES.map((b) => longDocs.get(b).file),
    ...blockDocs.map(({ file }) => file)];
  writeFileSync(join(appFolder, 'recent_files.json'), JSON.stringify(recent));

  try {
    const app = PARTS.has('documents') || PARTS.has('long') || PARTS.has('blocks') ? await startApp({ folders }) : null;
    if (app) try {
      await app.webdriver('POST', '/timeouts', { script: PAGE_STEP_MS });
      await installProbe(app);
      const field = await searchField(app);
      for (let run = 1; run <= RUNS; run += 1) {
        for (const size of PARTS.has('documents') ? SIZES : []) {
          const { doc, file } = docs.get(size);
          await newDocument(app);
          const open = await measureOpen(app, file, doc.sections.length);
          record('open: click to first screen', size, open.total);
          record('open: text arrived to first screen', size, open.afterText);
          record('open: text arrival (read + transfer)', size, open.textArrived);
          const memory = programTreeMemory(app.driver.pid);
          if (memory) {
            record('memory: PSS of process tree', size, memory.totalKiB / 1024);
            record('memory: anonymous of process tree', size, memory.anonymousKiB / 1024);
          }
          log(`run ${run} ${size}: open ${open.total.toFixed(0)} ms (after text ${open.afterText?.toFixed(0)} ms,` +
            ` settled in ${open.settled.toFixed(0)} ms), ${memory?.processes}`);

          for (const fraction of SCROLL_STOPS) record('scroll: jump to unseen cards', size, await measureScroll(app, fraction));
          await page(app, 'b.view().scrollTop = 0; await b.settle();');

          let typed = '';
          for (const key of SEARCH_WORD) {
            typed += key;
            record('search: key typed', size, await measureKey(app, field, key, countMatching(doc, typed)));
          }
          while (typed.length > 0) {
            typed = typed.slice(0, -1);
            record('search: key erased', size, await measureKey(app, field, '\uE003', countMatching(doc, typed)));
          }
          for (const took of await measureFloorKeys(app, field, doc.sections.length)) {
            record('search: key, list untouched (floor)', size, took);
          }

          for (const action of ['delete', 'undo']) {
            const save = await measureSave(app, file, action);
            record(`save: ${action} to file replaced`, size, save.took);
            record(`save: CPU time of ${action} to file replaced`, size, save.cpu);
          }
        }
        const longNotes = [...NOTE_SIZES.map((bytes) => ({ ...longDocs.get(bytes), bytes, label: noteLabel(bytes) })),
          ...blockDocs];
        for (const { doc, file, bytes, label } of longNotes) {
          // Drawing a note of many megabytes takes minutes here: once is enough.
          if (bytes > LONG_NOTE_ONCE_FROM && run > 1) continue;
          await newDocument(app);
          const long = await measureLongNote(app, field, file, doc);
          record('long note: open to first screen', label, long.first);
          record('long note: open to body drawn', label, long.drawn);
          record('long note: open to every part made', label, long.made);
          for (const took of long.keys) record('long note: key while drawn', label, took);
          record('long note: longest frame gap', label, long.frames.longest);
          record('long note: longest frame gap after first screen', label, long.frames.longestFrom);
          const memory = programTreeMemory(app.driver.pid);
          if (memory) record('memory: PSS of process tree', label, memory.totalKiB / 1024);
          log(`run ${run} ${label}: first screen ${long.first.toFixed(0)} ms, body drawn ${long.drawn.toFixed(0)} ms,` +
            ` every part made ${long.made.toFixed(0)} ms` +
            ` (keys typed ${long.stillDrawing ? 'while' : 'after'} it was drawn: ${long.keys.map((k) => k.toFixed(0)).join(' ')} ms),` +
            ` longest frame gap ${long.frames.longest.toFixed(0)} ms (after the first screen ${long.frames.longestFrom.toFixed(0)} ms),` +
            ` ${long.frames.over50} gaps over 50 ms, ${memory?.processes}`);
          const ms = (v) => `${v.toFixed(0)} ms`;
          for (const [what, p] of [['drawn (lexed, cut, the parts near the view made)', long.profile],
            ['every part made', long.madeProfile]]) {
            if (!p) continue;
            log(`  its last drawing, from its start to ${what}: ${ms(p.wallMs)} wall, of which lexing ${ms(p.lex)},` +
              ` converting ${ms(p.convert)}, sanitising ${ms(p.sanitise)}, showing ${ms(p.show)}; ${p.steps} steps,` +
              ` ${p.made ?? p.parts} of ${p.parts} parts made, in ${p.blocks} blocks`);
          }
          await newDocument(app);
        }
      }
    } finally {
      await app.close();
    }
      for (let run = 1; run <= RUNS && PARTS.has('fresh'); run += 1) {
        for (const size of SIZES) {
          const { doc, file } = docs.get(size);
          await measureFreshOpen(folders, appFolder, size, file, doc.sections.length);
        }
      }
  } finally {
    await rm(folders.home, { recursive: true, force: true });
  }

  const goals = {};
  for (const size of SIZES) {
    if (size >= 10000) {
      goals[`open: click to first screen@${size}`] = '< 250 ms';
      goals[`open: text arrival (read + transfer)@${size}`] = '< 80 ms';
      goals[`save: delete to file replaced@${size}`] = '< 80 ms';
      goals[`save: undo to file replaced@${size}`] = '< 80 ms';
      goals[`memory: PSS of process tree, fresh program@${size}`] = '<= 250 MiB';
      goals[`memory: anonymous of process tree, fresh program@${size}`] = '<= 150 MiB';
    }
    if (size >= 1000) {
      goals[`search: key typed@${size}`] = '< 35 ms';
      goals[`search: key erased@${size}`] = '< 35 ms';
    }
  }
  for (const label of [...NOTE_SIZES.map((bytes) => noteLabel(bytes)), ...BLOCK_NOTES.map(({ kind, bytes }) => noteLabel(bytes, kind))]) {
    const bytes = Number.parseFloat(label) * 1e6;
    if (bytes <= 1e6) goals[`long note: open to body drawn@${label}`] = '< 500 ms';
    else if (bytes <= 20e6) goals[`long note: open to body drawn@${label}`] = '< 10 s';
    goals[`long note: key while drawn@${label}`] = '< 100 ms';
  }
  for (const { kind, bytes } of BLOCK_NOTES) {
    goals[`long note: longest frame gap after first screen@${noteLabel(bytes, kind)}`] = bytes <= 1e6 ? '< 100 ms' : '< 250 ms';
  }
  printTable(goals);
  if (JSON_OUT) {
    writeFileSync(JSON_OUT, JSON.stringify([...figures.values()], null, 2));
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
