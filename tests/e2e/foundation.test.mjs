// The foundation against the real program: window, command routing and the
// capability check, events, the alert box, navigation guards, persistence.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { startApp } from './harness.mjs';

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.close();
});

test('the main window opens titled "Jottique" at 1200 by 800, shown and focused', async () => {
  assert.equal(await app.webdriver('GET', '/title'), 'Jottique');
  const state = await app.windowState();
  assert.equal(state.title, 'Jottique');
  assert.equal(state.width, 1200);
  assert.equal(state.height, 800);
  assert.equal(state.visible, true);
  assert.equal(state.decorated, true);
  assert.equal(state.resizable, true);
  assert.equal(state.hasIcon, true);
  assert.equal(state.uri, 'jottique://localhost/index.html');
  const { stdout } = await app.xdotool('getwindowgeometry', await app.windowId());
  assert.match(stdout, /Geometry: 1200x800/);
});

test('the page runs in a secure context served from the app scheme', async () => {
  const facts = await app.execute('return { secure: window.isSecureContext, origin: location.origin };');
  assert.equal(facts.secure, true);
});

test('an unknown own command is rejected with "Command X not found" as a plain string', async () => {
  const answer = await app.call('no_such_command', {});
  assert.deepEqual(answer, { ok: false, error: 'Command no_such_command not found', errorType: 'string' });
});

test('plugin commands outside the capability list are not allowed by ACL', async () => {
  for (const name of ['plugin:shell|execute', 'plugin:shell|spawn', 'plugin:window|close', 'plugin:window|set_title',
    'plugin:webview|create_webview_window', 'plugin:dialog|confirm', 'plugin:log|log', 'plugin:fs|read_file']) {
    const answer = await app.call(name, {});
    assert.deepEqual(answer, { ok: false, error: `Command ${name} not allowed by ACL`, errorType: 'string' }, name);
  }
});

test('a granted plugin command the host does not implement is not found', async () => {
  const answer = await app.call('plugin:path|join', { paths: ['a', 'b'] });
  assert.deepEqual(answer, { ok: false, error: 'Command plugin:path|join not found', errorType: 'string' });
});

test('the app queries answer the name, version and identifier', async () => {
  assert.equal(await app.invoke('plugin:app|name'), 'Jottique');
  assert.equal(await app.invoke('plugin:app|version'), '4.0.0');
  assert.equal(await app.invoke('plugin:app|identifier'), 'com.torvek.jottique');
});

test('a native event reaches a page listener, and not after unlisten', async () => {
  const eventId = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    window.__e2eEvents = [];
    const handler = ipc.transformCallback((message) => window.__e2eEvents.push(message));
    ipc.invoke('plugin:event|listen', { event: 'e2e-ping', target: { kind: 'Any' }, handler }).then(done, done);`);
  assert.equal(typeof eventId, 'number');
  assert.equal(await app.emit('e2e-ping', { n: 1, text: 'hello' }), true);
  const received = await app.waitFor(async () => {
    const events = await app.execute('return window.__e2eEvents;');
    return events.length > 0 && events;
  }, { what: 'the event in the page' });
  assert.deepEqual(received, [{ event: 'e2e-ping', id: eventId, payload: { n: 1, text: 'hello' } }]);

  assert.equal(await app.invoke('plugin:event|unlisten', { event: 'e2e-ping', eventId }), null);
  assert.equal(await app.emit('e2e-ping', { n: 2 }), false);
  assert.equal((await app.execute('return window.__e2eEvents.length;')), 1);
});

test('an alert shows a native message box and does not block the page', async () => {
  const returned = await app.execute(`
    const before = Date.now();
    alert('Error: something went wrong');
    window.__afterAlert = true;
    return { after: window.__afterAlert };`);
  assert.deepEqual(returned, { after: true });
  const state = await app.waitFor(async () => {
    const s = await app.windowState();
    return s.messageBoxes.length > 0 && s;
  }, { what: 'the message box' });
  assert.deepEqual(state.messageBoxes, [{ title: 'Jottique', text: 'Error: something went wrong' }]);
  // The page keeps running while the box is open.
  assert.equal(await app.execute('return 1 + 1;'), 2);
  await app.closeMessageBoxes();
  assert.deepEqual((await app.windowState()).messageBoxes, []);
});

test('plugin:dialog|message answers null once its box is closed', async () => {
  const pending = app.call('plugin:dialog|message', { message: 'Saved', title: 'Notes', kind: 'info' });
  await app.waitFor(async () => (await app.windowState()).messageBoxes.length > 0, { what: 'the message box' });
  const boxes = (await app.windowState()).messageBoxes;
  assert.deepEqual(boxes, [{ title: 'Notes', text: 'Saved' }]);
  await app.closeMessageBoxes();
  assert.deepEqual(await pending, { ok: true, value: null });
});

test('plugin:shell|open refuses an address that fails its check, and opens nothing', async () => {
  for (const address of ['http://', 'file:///etc/passwd', 'javascript:alert(1)', 'https://', 'ftp://host/x']) {
    const answer = await app.call('plugin:shell|open', { path: address });
    assert.equal(answer.ok, false, address);
    assert.equal(answer.errorType, 'string');
  }
});

test('the page cannot be navigated away from the app origin nor open new windows', async () => {
  const opened = await app.execute('return window.open("https://example.com/") === null;');
  assert.equal(opened, true);
  for (const address of ['file:///etc/hostname', 'https://example.com/']) {
    await app.execute('location.href = arguments[0]; return null;', address);
    // Had the navigation been allowed, its load would have begun once the program has decided on it,
    // and WebDriver waits for a load to end before it answers for the page.
    await app.settle();
    assert.equal(await app.webdriver('GET', '/url'), 'jottique://localhost/index.html', address);
    assert.equal(await app.execute('return !!window.__e2eEvents;'), true, address);
  }
});

test('unknown paths of the app scheme answer not found', async () => {
  const status = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    fetch('/no/such/file.js').then((r) => done(r.status), (e) => done(String(e)));`);
  assert.equal(status, 404);
});

test('local storage survives a restart with the same HOME', async () => {
  await app.execute('localStorage.setItem("e2e-persist", "kept"); return null;');
  await app.restart();
  assert.equal(await app.execute('return localStorage.getItem("e2e-persist");'), 'kept');
});

// Earlier versions kept the page's local storage in this file, and users' dark mode lives there: if the web view's
// set-up ever stored it elsewhere, their data would no longer be found.
test("local storage is kept in the application's data folder, in the file earlier versions kept it in", async () => {
  await app.execute('localStorage.setItem("e2e-where", "in its own folder"); return null;');
  await app.restart();
  assert.equal(await app.execute('return localStorage.getItem("e2e-where");'), 'in its own folder');
  const file = join(app.dataHome, 'com.torvek.jottique', 'localstorage', 'jottique_localhost_0.localstorage');
  // The engine's database, or its write-ahead log while it is open, holds the key as text.
  const stored = await Promise.all([file, `${file}-wal`].map((f) => readFile(f).catch(() => Buffer.alloc(0))));
  assert.ok(stored.some((bytes) => bytes.includes('e2e-where')), `${file} holds the key`);
  // The engine's defaults would be folders named after the program's binary.
  for (const base of [app.dataHome, app.folders.cacheHome]) {
    const names = await readdir(base);
    assert.ok(names.includes('com.torvek.jottique'), `${base} has the application's folder`);
    assert.deepEqual(names.filter((n) => /jottique|webkit/i.test(n) && n !== 'com.torvek.jottique'), [], base);
  }
  assert.ok((await readdir(join(app.folders.cacheHome, 'com.torvek.jottique'))).includes('WebKitCache'));
});

test('a click on a target="_blank" link goes to the shell, and the page stays', async () => {
  const outcome = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const results = {};
    const click = (target, href) => {
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      link.textContent = 'link';
      document.body.appendChild(link);
      let prevented = null;
      const seen = (event) => { prevented = event.defaultPrevented; event.preventDefault(); };
      window.addEventListener('click', seen);
      link.click();
      window.removeEventListener('click', seen);
      link.remove();
      return prevented;
    };
    results.blankHttps = click('_blank', 'https://example.com/x');
    results.blankMailto = click('_blank', 'mailto:someone@example.com');
    results.blankFtp = click('_blank', 'ftp://example.com/x');
    results.sameHttps = click('', 'https://example.com/x');
    setTimeout(() => done(results), 300);`);
  assert.deepEqual(outcome, { blankHttps: true, blankMailto: true, blankFtp: false, sameHttps: false });
  assert.equal(await app.webdriver('GET', '/url'), 'jottique://localhost/index.html');
});

test('a press on a drag strip is taken by the host, a press elsewhere is not', async () => {
  const outcome = await app.execute(`
    const strip = document.createElement('div');
    strip.setAttribute('data-jottique-drag-region', '');
    const button = document.createElement('button');
    strip.appendChild(button);
    document.body.appendChild(strip);
    const press = (element) => {
      const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1 });
      element.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const result = { strip: press(strip), button: press(button), body: press(document.body) };
    strip.remove();
    return result;`);
  assert.deepEqual(outcome, { strip: true, button: false, body: false });
});
