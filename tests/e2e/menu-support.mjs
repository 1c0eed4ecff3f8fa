// Shared steps of the menu end-to-end tests: knowing when the page listens to
// the menu events, recording every menu event the page receives, and pressing
// an accelerator for exactly one event.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const MENU_EVENTS = [
  'file-new', 'file-open-request', 'file-save-request', 'file-save-as-request',
  'dark-mode-toggle', 'show-settings', 'toggle-sidebar',
];

// Emitted by the test after an action: the program sends the page its events in order, so once
// this one is recorded, every event the action caused has been recorded before it.
const SENTINEL_EVENT = 'e2e-sentinel';

// The page subscribes to the seven menu events one after another once it has
// tried to restore its document; an event sent before that is lost. Every
// subscription registers one page callback first, so the callbacks the page
// has registered (less the ones this probe made) tell how far it got.
export async function waitForPageMenuSubscriptions(app) {
  await app.waitFor(() => app.execute(`
    const ipc = window.__JOTTIQUE_IPC__;
    window.__e2eCallbackProbes = (window.__e2eCallbackProbes || 0) + 1;
    const id = ipc.transformCallback(() => {});
    ipc.unregisterCallback(id);
    return id - window.__e2eCallbackProbes >= ${MENU_EVENTS.length};`), { timeoutMs: 30000, what: 'the page to listen to menu events' });
  // Calls are handled in arrival order, so once this answers, the page's last
  // subscription has been handled too.
  await app.invoke('plugin:app|name');
}

// Subscribes a recorder to the seven events: window.__menuEvents gets
// {event, payload} for each one the page receives.
export async function installEventRecorder(app) {
  const answer = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    window.__menuEvents = [];
    Promise.all([...arguments[0], arguments[1]].map((event) => ipc.invoke('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: ipc.transformCallback((m) => window.__menuEvents.push({ event: m.event, payload: m.payload })),
    }))).then(() => done(true), (e) => done(String(e)));`, MENU_EVENTS, SENTINEL_EVENT);
  assert.equal(answer, true);
}

export async function recordedEvents(app) {
  return (await app.execute('return window.__menuEvents;')).filter(({ event }) => event !== SENTINEL_EVENT);
}

// The menu events recorded once everything done so far has had its effect (see SENTINEL_EVENT).
export async function eventsSoFar(app) {
  const mark = `${Date.now()}-${Math.random()}`;
  assert.equal(await app.emit(SENTINEL_EVENT, mark), true);
  await app.waitFor(async () => (await app.execute('return window.__menuEvents;'))
    .some(({ event, payload }) => event === SENTINEL_EVENT && payload === mark), { what: 'the sentinel event' });
  return recordedEvents(app);
}

export function clearRecordedEvents(app) {
  return app.execute('window.__menuEvents.length = 0; return null;');
}

// Presses keys and checks that exactly the one event arrived with its payload.
export async function pressForOneEvent(app, keys, event, payload) {
  await clearRecordedEvents(app);
  await app.pressKeys(keys);
  await app.waitFor(async () => (await recordedEvents(app)).length > 0, { what: `the ${event} event after ${keys}` });
  assert.deepEqual(await eventsSoFar(app), [{ event, payload }], keys);
}

async function visibleWindows(app) {
  const { stdout } = await app.xdotool('search', '--onlyvisible', '--name', '.*').catch(() => ({ stdout: '' }));
  return stdout.trim().split('\n').filter(Boolean);
}

async function windowSize(app, id) {
  const { stdout } = await app.xdotool('getwindowgeometry', id);
  const [, width, height] = stdout.match(/Geometry: (\d+)x(\d+)/).map(Number);
  return { width, height };
}

// Presses Escape on the main window until the open menu's window is gone.
async function closeMenu(app, popup) {
  for (let attempt = 1; ; ++attempt) {
    await app.pressKeys('Escape');
    try {
      await app.waitFor(async () => !(await visibleWindows(app)).includes(popup), { timeoutMs: 3000, what: 'the menu to close' });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// Opens the View menu from the keyboard (F10 opens the menu bar, Right moves
// from "Jottique" to "View"), grabs the left strip of its first entry, the
// "Dark Mode" check item, in grey levels, and closes the menu again. The
// mark is the only thing drawn there besides its frame, so two grabs are
// equal exactly when the mark is in the same state.
const MARK_STRIP_WIDTH = 26;

export async function grabDarkModeMark(app) {
  const before = await visibleWindows(app);
  await app.pressKeys('F10', 'Right', 'Right', 'Right');
  const popup = await app.waitFor(async () => {
    for (const id of (await visibleWindows(app)).filter((w) => !before.includes(w))) {
      if ((await windowSize(app, id)).width > MARK_STRIP_WIDTH) return id;
    }
    return null;
  }, { what: 'the View menu' });
  const { width, height } = await windowSize(app, popup);
  const { stdout: grey } = await run('import', ['-window', popup, '-depth', '8', 'gray:-'], {
    env: { ...process.env, DISPLAY: app.display }, encoding: 'buffer', maxBuffer: 1 << 24, timeout: 30000,
  });
  await closeMenu(app, popup);

  // The first entry fills the upper half of this three-row menu
  // (check item, separator, "Toggle Sidebar").
  const strip = [];
  let ink = 0;
  for (let y = 0; y < Math.floor(height / 2); ++y) {
    for (let x = 0; x < MARK_STRIP_WIDTH; ++x) {
      const level = grey[y * width + x];
      strip.push(level);
      if (level < 128) ++ink;
    }
  }
  return { strip, ink };
}

// The X window id of a visible window with exactly this title, or ''.
export async function windowNamed(app, title) {
  const { stdout } = await app.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => ({ stdout: '' }));
  return stdout.trim().split('\n')[0] || '';
}

// Presses Escape on a dialog until it closes: a key sent while the dialog is
// still being mapped can be lost.
export async function dismissDialog(app, title) {
  const id = await app.waitFor(() => windowNamed(app, title), { what: `the "${title}" dialog` });
  for (let attempt = 1; ; ++attempt) {
    await app.xdotool('windowfocus', '--sync', id).catch(() => {});
    await app.xdotool('key', '--window', id, 'Escape').catch(() => {});
    try {
      await app.waitFor(async () => !(await windowNamed(app, title)), { timeoutMs: 3000, what: `the "${title}" dialog to close` });
      return;
    } catch (error) {
      if (attempt === 5) throw error;
    }
  }
}
