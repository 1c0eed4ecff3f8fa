// The page's own guards in the real program: the content-security policy the
// app scheme sends (only the page's files run as script; no eval, objects,
// frames, base or form targets; what the page does itself is never refused),
// navigation that never replaces the page, and frames that get no native access.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startApp } from './harness.mjs';
import { click, closeApp, setText, waitForElement } from './views-helpers.mjs';
import { openSettings, startWithDocument } from './ai-page.mjs';

const PAGE = 'jottique://localhost/index.html';
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

let app;
let images;

before(async () => {
  // A picture from elsewhere, as a note may show one.
  images = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'image/png' });
    response.end(PIXEL);
  });
  await new Promise((resolve) => images.listen(0, '127.0.0.1', resolve));
  app = await startApp();
  await startWithDocument(app, [
    { id: 'plain', title: 'Plain', content: 'start', tags: [], timestamp: '01.12.2026 - 08:00' },
  ]);
});

after(async () => {
  await closeApp(app);
  images?.close();
});

/** Starts counting the page's policy violations (by directive) from now on. */
function countViolations() {
  return app.execute(`
    window.__violations = [];
    if (!window.__countingViolations) {
      window.__countingViolations = true;
      document.addEventListener('securitypolicyviolation',
        (e) => window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || '')));
    }
    return null;`);
}

const violations = () => app.execute('return window.__violations;');

test('what the page does itself is never refused by its policy', async () => {
  await countViolations();
  const remote = `http://127.0.0.1:${images.address().port}/picture.png`;
  await click(app, '#section-plain .edit-btn');
  await waitForElement(app, '.edit-content');
  await setText(app, '.edit-content', [
    '<span style="color: rgb(200, 0, 0)">red</span>',
    '',
    '<p style="text-align: center">centred</p>',
    '',
    `![inline](data:image/png;base64,${PIXEL.toString('base64')}) ![remote](${remote})`,
    '',
    '```javascript',
    'const answer = 42;',
    '```',
  ].join('\n'));
  await click(app, '.save-btn');
  await waitForElement(app, '#section-plain .copy-button', 'the edited note drawn');
  // The body is drawn again once the highlighter's languages are in; the pictures of that drawing.
  await app.waitFor(() => app.execute(`
    return !!document.querySelector('#section-plain pre code .hljs-keyword') &&
      [...document.querySelectorAll('#section-plain img')].every((img) => img.complete);`),
  { what: 'the code highlighted and the pictures' });
  const drawn = await app.execute(`
    const body = document.querySelector('#section-plain .markdown-body');
    return {
      colour: getComputedStyle(body.querySelector('span[style]')).color,
      align: getComputedStyle(body.querySelector('p[style]')).textAlign,
      pictures: [...body.querySelectorAll('img')].map((img) => img.naturalWidth),
      highlighted: !!body.querySelector('pre code .hljs-keyword'),
    };`);
  assert.deepEqual(drawn, { colour: 'rgb(200, 0, 0)', align: 'center', pictures: [1, 1], highlighted: true });

  await click(app, '#section-plain .copy-button');
  assert.equal(await app.execute(`return document.querySelector('#section-plain .copy-button').textContent;`), '✓');
  const dark = () => app.execute('return document.body.classList.contains("dark-mode");');
  const wasDark = await dark();
  await app.emit('dark-mode-toggle', 'toggle');
  await app.waitFor(async () => (await dark()) !== wasDark, { what: 'the theme to change' });
  await app.emit('dark-mode-toggle', 'toggle');
  await app.waitFor(async () => (await dark()) === wasDark, { what: 'the theme to change back' });
  await openSettings(app);
  await click(app, '.close-btn');

  assert.deepEqual(await violations(), []);
  const fonts = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => done([...document.fonts].filter((f) => f.status === 'error')
      .map((f) => f.family)));`);
  assert.deepEqual(fonts, []);
});

test('the page\'s inline script is allowed by its hash, and nothing else inline', async () => {
  const checked = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const response = await fetch('/index.html');
      const policy = response.headers.get('content-security-policy') || '';
      const html = await response.text();
      const inline = [...new DOMParser().parseFromString(html, 'text/html').querySelectorAll('script:not([src])')];
      const hashes = [];
      for (const script of inline) {
        const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(script.textContent));
        hashes.push("'sha256-" + btoa(String.fromCharCode(...new Uint8Array(digest))) + "'");
      }
      const scriptSources = (policy.split(';').map((d) => d.trim().split(/\\s+/))
        .find(([name]) => name === 'script-src') || []).slice(1);
      return { inline: hashes.length, scriptSources, hashes };
    })().then(done, (e) => done(String(e)));`);
  assert.equal(checked.inline, 1, 'the theme script');
  assert.deepEqual(checked.scriptSources, ["'self'", ...checked.hashes]);
});

// Each attempt and the directive that refuses it.
const REFUSED = [
  ['eval', 'script-src', `try { eval('window.__ran.push("eval")'); } catch (e) { window.__thrown.push(e.name); }`],
  ['new Function', 'script-src',
    `try { new Function('window.__ran.push("function")')(); } catch (e) { window.__thrown.push(e.name); }`],
  ['a timer given text', 'script-src', `setTimeout('window.__ran.push("timer")', 0);`],
  ['an injected script element', 'script-src-elem', `
    const script = document.createElement('script');
    script.textContent = 'window.__ran.push("script")';
    document.body.append(script);`],
  ['a script from a data: address', 'script-src-elem', `
    const script = document.createElement('script');
    script.src = 'data:text/javascript,window.__ran.push("data")';
    document.body.append(script);`],
  ['an inline event handler', 'script-src-attr', `
    const holder = document.createElement('div');
    holder.innerHTML = '<img src="x-missing" onerror="window.__ran.push(\\'handler\\')">';
    document.body.append(holder);`],
  ['a javascript: link', 'script-src-elem', `
    const link = document.createElement('a');
    link.href = 'javascript:window.__ran.push("link")';
    document.body.append(link);
    link.click();`],
  ['an object', 'object-src', `
    const object = document.createElement('object');
    object.data = '/index.html';
    document.body.append(object);`],
  ['an embed', 'object-src', `
    const embed = document.createElement('embed');
    embed.src = '/index.html';
    document.body.append(embed);`],
  ['a frame', 'frame-src', `
    const frame = document.createElement('iframe');
    frame.src = '/index.html';
    document.body.append(frame);`],
  ['a base address', 'base-uri', `
    const base = document.createElement('base');
    base.href = 'https://example.com/';
    document.head.append(base);`],
  ['a form', 'form-action', `
    const form = document.createElement('form');
    form.action = '/index.html';
    document.body.append(form);
    form.submit();`],
];

test('script, objects, frames, base and form targets from outside the page\'s files are refused', async () => {
  await countViolations();
  await app.execute('window.__ran = []; window.__thrown = []; return null;');
  const refusedBy = {};
  for (const [what, , attempt] of REFUSED) {
    const seen = (await violations()).length;
    await app.execute(`${attempt}\nreturn null;`);
    // Some are reported later (an inline handler when its event comes): wait for one.
    const found = await app.waitFor(async () => {
      const fresh = (await violations()).slice(seen);
      return fresh.length > 0 && fresh;
    }, { what: `${what} refused` }).catch(() => []);
    refusedBy[what] = found.map((v) => v.split(' ')[0]);
  }
  assert.deepEqual(refusedBy, Object.fromEntries(REFUSED.map(([what, directive]) => [what, [directive]])));
  // Sentinels: a picture that fails as the refused handler's did, heard by a listener the policy
  // allows, and a command sent after the page's pending timers (the timer given text, the link).
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const image = new Image();
    image.addEventListener('error', () => done(null), { once: true });
    image.src = 'x-missing';`);
  await app.settle();
  const outcome = await app.execute('return { ran: window.__ran, thrown: window.__thrown, base: document.baseURI };');
  assert.deepEqual(outcome, { ran: [], thrown: ['EvalError', 'EvalError'], base: PAGE });
  await app.execute(`
    for (const e of document.querySelectorAll('body > object, body > embed, body > iframe, head > base, body > form')) {
      e.remove();
    }
    return null;`);
});

const q = JSON.stringify;
// Every way a page can navigate its own window.
const WAYS = [
  ['location.assign', (to) => `location.assign(${q(to)});`],
  ['location.replace', (to) => `location.replace(${q(to)});`],
  ['location.href', (to) => `location.href = ${q(to)};`],
  ['a link', (to) => `const a = document.createElement('a'); a.href = ${q(to)};
    document.body.append(a); a.click(); a.remove();`],
  ['a link to the top', (to) => `const a = document.createElement('a'); a.href = ${q(to)}; a.target = '_top';
    document.body.append(a); a.click(); a.remove();`],
  ['a form', (to) => `const f = document.createElement('form'); f.action = ${q(to)}; f.method = 'post';
    document.body.append(f); f.submit(); f.remove();`],
  ['window.open into this window', (to) => `window.open(${q(to)}, '_self');`],
  ['a refresh meta element', (to) => `const m = document.createElement('meta'); m.httpEquiv = 'refresh';
    m.content = '0;url=' + ${q(to)}; document.head.append(m);`],
];
const TARGETS = ['about:blank', 'about:srcdoc', 'jottique://localhost/no-such-page', PAGE, 'data:text/html,replaced'];
const RELOADS = [
  ['location.reload', 'location.reload();'],
  ['history.go(0)', 'history.go(0);'],
];

test('no way of navigating replaces the page or its document', async () => {
  await app.execute('window.__samePage = true; return null;');
  const samePage = () => app.execute('return window.__samePage === true && !!document.querySelector("#section-plain");')
    .catch(() => false);
  const attempts = [...RELOADS];
  for (const to of TARGETS) for (const [way, make] of WAYS) attempts.push([`${way} to ${to}`, make(to)]);
  const replaced = [];
  for (const [what, script] of attempts) {
    await app.execute(`${script}\nreturn null;`).catch(() => {});
    // Once the program has decided on the navigation, an allowed one has replaced the page.
    await app.settle().catch(() => {});
    if (!(await samePage())) {
      replaced.push(what);
      await app.restart();
      await waitForElement(app, '#section-plain', 'the restored note');
      await app.execute('window.__samePage = true; return null;');
    }
  }
  assert.deepEqual(replaced, []);
  await app.settle();
  assert.equal(await samePage(), true);
  assert.equal((await app.windowState()).uri, PAGE);

  // A move to a fragment stays within the page.
  await app.execute('location.hash = "#section-plain"; return null;');
  await app.waitFor(async () => (await app.windowState()).uri === `${PAGE}#section-plain`, { what: 'the fragment' });
  assert.equal(await samePage(), true);
  await app.execute('history.replaceState(null, "", "/index.html"); return null;');
});

test('a frame shows nothing and its calls to the host are refused', async () => {
  const outcome = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const answer = (sent) => Promise.resolve().then(sent).then((reply) => JSON.parse(reply), (e) => 'thrown: ' + e);
    const heard = [];
    window.addEventListener('message', (e) => heard.push(String(e.data)));
    const frame = (set) => {
      const element = document.createElement('iframe');
      set(element);
      document.body.append(element);
      return element;
    };
    const calling = 'window.webkit.messageHandlers.jottique.postMessage({ id: 1, cmd: "plugin:app|name", args: {} })'
      + '.then((r) => parent.postMessage("answered " + r, "*"), (e) => parent.postMessage("refused " + e, "*"))';
    const empty = frame(() => {});
    const sandboxed = frame((f) => {
      f.setAttribute('sandbox', 'allow-scripts');
      f.srcdoc = '<script>' + calling + '<\\/script>';
    });
    const sameOrigin = frame((f) => { f.srcdoc = '<p>inside</p><script>' + calling + '<\\/script>'; });
    const page = frame((f) => { f.src = '/index.html'; });
    (async () => {
      const result = {
        // Posted from the frame's own window, as script in a frame would.
        fromFrame: await answer(() => empty.contentWindow.webkit.messageHandlers.jottique.postMessage(
          { id: 1, cmd: 'plugin:app|name', args: {} })),
        // Only the binding knows the page key: the channel without it takes no call.
        withoutKey: await answer(() => window.webkit.messageHandlers.jottique.postMessage(
          { id: 1, cmd: 'plugin:app|name', args: {} })),
        binding: await window.__JOTTIQUE_IPC__.invoke('plugin:app|name'),
      };
      await new Promise((r) => setTimeout(r, 1000));
      result.heard = heard;
      result.documents = [sameOrigin, page].map((f) => {
        const d = f.contentDocument;
        return d ? d.URL + ' ' + d.body.childElementCount : 'no document';
      });
      for (const f of [empty, sandboxed, sameOrigin, page]) f.remove();
      return result;
    })().then(done, (e) => done(String(e)));`);
  const refused = { ok: false, error: 'Command plugin:app|name not allowed by ACL' };
  assert.deepEqual(outcome, {
    fromFrame: refused,
    withoutKey: refused,
    binding: 'Jottique',
    heard: [],
    documents: ['about:blank 0', 'about:blank 0'],
  });
});
