// The page's messages in the real program: every value a page call carries
// arrives as JSON.stringify would have written it (numbers keep their kind,
// undefined members are left out, NaN becomes null, texts keep every
// character), and messages the bridge cannot take are refused, not crashed on:
// a member that cannot be read is refused with its argument error.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import { keepChunk, isKept } from './kept-chunks.mjs';

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.close();
});

const INVALID_CALL = 'invalid call: expected {id, cmd, args}';

// The payloads, built in the page (undefined, NaN, Date cannot cross WebDriver). Functions are
// left out: the engine refuses to send them at all.
const PAYLOADS = `[
  { a: 0, b: -0, c: 5, d: -5, e: 1.5, f: -2.25, g: 2 ** 53, h: -(2 ** 53), i: 2 ** 63, j: 1e21, k: 5e-324 },
  { nan: NaN, inf: Infinity, minus: -Infinity, gone: undefined, list: [undefined, NaN, , 7] },
  { nested: [[], [[1, [2, [3, { deep: [true, false, null] }]]]]], empty: {}, '': 'empty name', '0': 'index name' },
  { text: 'a\\u0000b\\u0001\\n"\\\\ Grüße 日本 🙂 \\ufffd', ['名前 🙂']: 1 },
  { long: 'x'.repeat(300000) + 'ü'.repeat(1000) + '\\u0000🙂' },
  { when: new Date(0), bytes: new Uint8Array([1, 255]), map: new Map([[1, 2]]), set: new Set([1]) },
  { many: Array.from({ length: 1500 }, (_, i) => (i % 3 ? i - 700 : i / 7)) },
]`;

test('values sent from the page arrive exactly as JSON would carry them', async () => {
  const results = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    const received = [];
    const handler = ipc.transformCallback((message) => received.push(message.payload));
    // JSON text with the members of every object in name order (the native side keeps no order).
    const canonical = (value) => JSON.stringify(value, (name, v) => (v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.keys(v).sort().map((key) => [key, v[key]])) : v));
    (async () => {
      await ipc.invoke('plugin:event|listen', { event: 'e2e-echo', target: { kind: 'Any' }, handler });
      const payloads = ${PAYLOADS};
      const results = [];
      for (const payload of payloads) {
        received.length = 0;
        await ipc.invoke('e2e_emit', { event: 'e2e-echo', payload });
        for (let i = 0; i < 200 && received.length === 0; i++) await new Promise((r) => setTimeout(r, 10));
        const expected = canonical(payload);
        const arrived = canonical(received[0]);
        results.push(arrived === expected ? 'same' : 'expected ' + expected.slice(0, 300) + ' got ' + String(arrived).slice(0, 300));
      }
      return results;
    })().then(done, (e) => done(String(e)));`);
  assert.deepEqual(results, Array(7).fill('same'));
});

test('argument error texts tell integers, floats and other kinds apart as before', async () => {
  const path = join(app.home, 'kinds.json');
  const cases = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    const values = [5, -5, -0, 1.5, 2 ** 53, 2 ** 63, -(2 ** 63), 1e21, NaN, -Infinity, true, [1, [2]],
      { a: undefined }, undefined];
    Promise.all(values.map((content) => ipc.invoke('save_document', { path: arguments[0], content })
      .then(() => 'saved', (error) => error))).then(done);`, path);
  const prefix = 'invalid args `content` for command `save_document`: ';
  assert.deepEqual(cases, [
    'invalid type: integer `5`, expected a string',
    'invalid type: integer `-5`, expected a string',
    'invalid type: integer `0`, expected a string',
    'invalid type: floating point `1.5`, expected a string',
    'invalid type: integer `9007199254740992`, expected a string',
    'invalid type: integer `9223372036854776000`, expected a string',
    'invalid type: floating point `-9.223372036854776e+18`, expected a string',
    'invalid type: floating point `1e+21`, expected a string',
    'invalid type: null, expected a string',
    'invalid type: null, expected a string',
    'invalid type: boolean `true`, expected a string',
    'invalid type: sequence, expected a string',
    'invalid type: map, expected a string',
    'command save_document missing required key content',
  ].map((cause) => prefix + cause));
});

test('a saved text with NUL characters and every plane of Unicode is written byte for byte', async () => {
  const path = join(app.home, 'unicode.json');
  const content = 'start\u0000\u0001 Grüße 日本 🙂 \ud83d\ude00 \ufffd end';
  assert.equal(await app.invoke('save_document', { path, content }), null);
  assert.deepEqual(await app.readFile(path, null), Buffer.from(content, 'utf8'));
});

// Posts messages straight into the channel, as a page script could.
function post(script) {
  return app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const channel = window.webkit.messageHandlers.jottique;
    const messages = ${script};
    Promise.all(messages.map((m) => Promise.resolve().then(() => channel.postMessage(m))
      .then((reply) => JSON.parse(reply), (e) => 'thrown: ' + e))).then(done);`);
}

test('malformed messages are refused as an invalid call', async () => {
  const answers = await post(`[
    { id: 1, args: {} },
    { id: 2, cmd: 5, args: {} },
    { id: 3, cmd: 'open\\ud800_document', args: { path: 'a' } },
    { id: 4, cmd: 'open_document', args: { ['bad\\ud800']: 1, path: 'a' } },
  ]`);
  assert.deepEqual(answers, Array(4).fill({ ok: false, error: INVALID_CALL }));
});

// Calls through the binding: the program takes calls only with the page key
// that the binding alone holds.
function invokeAll(script) {
  return app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    const messages = ${script};
    Promise.all(messages.map((m) => ipc.invoke(m.cmd, m.args)
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })))).then(done);`);
}

// A member that cannot be carried into JSON gets the argument error when the
// command reads it, naming it; one the command does not read changes
// nothing, as any member it does not name.
test('members that cannot be read get their argument error, and nothing is written', async () => {
  const existing = join(app.home, 'existing.json');
  const written = join(app.home, 'never-written.json');
  await app.writeFile(existing, 'kept');
  const lone = (index, unit = 'D800') => `the text holds a lone surrogate (U+${unit} at index ${index}), which is not valid Unicode`;
  const error = (member, command, cause) => ({ ok: false, error: `invalid args \`${member}\` for command \`${command}\`: ${cause}` });
  const deep = (levels) => `(() => { let o = 'leaf'; for (let i = 0; i < ${levels}; i++) o = { o }; return o; })()`;
  const answers = await invokeAll(`[
    { id: 1, cmd: 'open_document', args: { path: 'x\\ud800y' } },
    { id: 2, cmd: 'save_document', args: { path: ${JSON.stringify(written)}, content: 'a\\udfffb' } },
    { id: 3, cmd: 'save_document', args: { path: 'a\\udc00', content: 'a\\ud800' } },
    { id: 4, cmd: 'open_document', args: { path: ${JSON.stringify(existing)}, list: ['\\udc00'] } },
    (() => { const args = { path: ${JSON.stringify(existing)} }; args.self = args; return { id: 5, cmd: 'open_document', args }; })(),
    { id: 6, cmd: 'save_document', args: { path: ${JSON.stringify(written)}, content: ${deep(1200)} } },
    { id: 7, cmd: 'plugin:dialog|message', args: { message: 'x\\ud83d' } },
  ]`);
  assert.deepEqual(answers, [
    error('path', 'open_document', lone(1)),
    error('content', 'save_document', lone(1, 'DFFF')),
    error('path', 'save_document', lone(1, 'DC00')),
    { ok: true, value: 'kept' },
    { ok: true, value: 'kept' },
    error('content', 'save_document', '`o`: nested deeper than 1000 levels'),
    error('message', 'message', lone(1, 'D83D')),
  ]);
  await assert.rejects(app.readFile(written), { code: 'ENOENT' });
});

// The engine ends the page's process on a message nested some ten thousand
// levels deep and never answers a deeper one: the binding cuts such arguments
// before posting, and the program refuses what was cut.
test('arguments nested too deep are answered with their argument error, and the page lives on', async () => {
  const path = join(app.home, 'deep.json');
  const answers = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__JOTTIQUE_IPC__;
    const deep = (levels, leaf) => { let o = leaf; for (let i = 0; i < levels; i++) o = [o]; return o; };
    const shared = deep(30000, 'leaf');
    const calls = [
      ['save_document', { path: arguments[0], content: deep(30000, 'leaf') }],
      ['save_document', { path: arguments[0], content: { a: [1, { b: deep(45000, {}) }] } }],
      ['save_document', { path: deep(998, 'x'), content: 'c' }],
      ['save_document', { path: deep(999, 'x'), content: 'c' }],
      ['save_document', { path: arguments[0], content: 'text', unread: shared, again: [shared] }],
    ];
    Promise.all(calls.map(([cmd, args]) => ipc.invoke(cmd, args).then((v) => ({ ok: v }), (e) => ({ error: e }))))
      .then(done);`, path);
  const prefix = (member) => `invalid args \`${member}\` for command \`save_document\`: `;
  assert.deepEqual(answers, [
    { error: prefix('content') + 'nested deeper than 1000 levels' },
    { error: prefix('content') + '`a`: nested deeper than 1000 levels' },
    { error: prefix('path') + 'invalid type: sequence, expected a string' },
    { error: prefix('path') + 'nested deeper than 1000 levels' },
    { ok: null },
  ]);
  assert.equal(await app.readFile(path), 'text');
  assert.equal(await app.invoke('plugin:app|name'), 'Jottique');
});

test('a bytes payload still reaches the command as bytes', async () => {
  const error = 'invalid args `path` for command `open_document`: command open_document expected a value for key path '
    + 'but the IPC call used a bytes payload';
  // Through the binding: only its calls carry the page key that the host takes calls with.
  const fromBinding = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__JOTTIQUE_IPC__.invoke('open_document', new Uint8Array([1, 2, 255])).then(done, done);`);
  assert.equal(fromBinding, error);
});

test('a bytes payload holding anything but numbers is refused, and the program goes on', async () => {
  const answers = await post(`[{ id: 1, cmd: 'open_document', raw: ['a', 1] }, { id: 2, cmd: 'open_document', raw: [[1]] }]`);
  assert.deepEqual(answers, Array(2).fill({ ok: false, error: INVALID_CALL }));
  assert.equal(await app.invoke('plugin:app|name'), 'Jottique');
});

// The page's own binding module, as loaded by the page (its file name carries a hash).
// Found through the page's main script, which imports it by that name.
const WITH_CORE = `
  const done = arguments[arguments.length - 1];
  const main = [...document.querySelectorAll('script[type=module][src]')].map((s) => s.src)[0];
  const run = async (core) => {`;
const END_CORE = `
  };
  fetch(main).then((r) => r.text())
    .then((source) => import(new URL(source.match(/core-[\\w-]+\\.js/)[0], main).href))
    .then(run).then(done, (e) => done('failed: ' + e));`;

test('long texts go ahead of their call in chunks and arrive byte for byte', async () => {
  const path = join(app.home, 'long.json');
  // A surrogate pair straddles the first chunk boundary; NUL and non-ASCII text throughout.
  const answers = await app.executeAsync(`${WITH_CORE}
    const text = 'a'.repeat((1 << 20) - 1) + '🙂' + 'Grüße\\u0000日本 '.repeat(200000) + '🙂';
    window.__longText = text;
    const saved = await core.invoke('save_document', { path: arguments[0], content: text, unused: undefined });
    const wrongPath = await core.invoke('save_document', { path: 5, content: text }).catch((e) => e);
    const unknown = await core.invoke('no_such_command', { content: text }).catch((e) => e);
    const lone = await core.invoke('save_document', { path: arguments[0] + '.x', content: text + '\\ud800' })
      .catch((e) => e);
    const chunks = core.textChunks(text).map((chunk) => chunk.length);
    return { saved, wrongPath, unknown, lone, chunks };${END_CORE}`, path);
  assert.deepEqual(answers, {
    saved: null,
    wrongPath: 'invalid args `path` for command `save_document`: invalid type: integer `5`, expected a string',
    unknown: 'Command no_such_command not found',
    lone: 'invalid args `content` for command `save_document`: the text holds a lone surrogate (U+D800 at index '
      + (2 ** 20 + 1800003) + '), which is not valid Unicode',
    // the first chunk one short, so that the pair stays in the second
    chunks: [(1 << 20) - 1, 1 << 20, (2 ** 20 - 1) + 2 + 9 * 200000 + 2 - (2 ** 21 - 1)],
  });
  const expected = await app.execute('return window.__longText;');
  assert.deepEqual(await app.readFile(path, null), Buffer.from(expected, 'utf8'));
});

test('chunks out of order, missing chunks and calls for unknown chunks are refused', async () => {
  const refused = { ok: false, error: INVALID_CALL, errorType: 'string' };
  const chunk = (call, index) => ({ call, member: 'content', index, text: 'x' });
  const call = (id, chunks) => ({ call: id, chunks, cmd: 'plugin:app|name', args: {} });
  assert.deepEqual(await app.call('__ipc:text_chunk', chunk('late', 1)), refused);
  assert.deepEqual(await app.call('__ipc:text_chunk', chunk('gap', 0)), { ok: true, value: null });
  assert.deepEqual(await app.call('__ipc:text_chunk', chunk('gap', 2)), refused);
  assert.deepEqual(await app.call('__ipc:call_with_texts', call('gap', { content: 1 })), refused);
  assert.deepEqual(await app.call('__ipc:text_chunk', chunk('short', 0)), { ok: true, value: null });
  assert.deepEqual(await app.call('__ipc:call_with_texts', call('short', { content: 2 })), refused);
  assert.deepEqual(await app.call('__ipc:text_chunk', chunk('done', 0)), { ok: true, value: null });
  assert.deepEqual(await app.call('__ipc:call_with_texts', call('done', { content: 1 })),
    { ok: true, value: 'Jottique' });
  assert.deepEqual(await app.call('__ipc:call_with_texts', call('done', { content: 1 })), refused);
});

test('a long answer is kept: its ranges, then the chunks of the last call, stand in for texts not sent again', async () => {
  // Non-ASCII characters of every length (a pair of units for the last) around the ranges' ends.
  const part = (letter) => `${letter}ü日🙂`.repeat(300000);
  const opened = part('a') + part('b') + part('c');
  await app.writeFile('kept.json', opened);
  const copy = join(app.home, 'kept-copy.json');
  const sent = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const [path, copy, partLength] = [arguments[0], arguments[1], arguments[2]];
    const ipc = window.__JOTTIQUE_IPC__;
    const tryCall = (cmd, args) => ipc.invoke(cmd, args).then(() => 'ok', (e) => e);
    const save = async (call, chunks, to = copy) => {
      for (const [index, chunk] of chunks.entries()) {
        const answer = await tryCall('__ipc:text_chunk', { call, member: 'content', index, ...chunk });
        if (answer !== 'ok') return 'chunk ' + index + ': ' + answer;
      }
      return tryCall('__ipc:call_with_texts',
        { call, chunks: { content: chunks.length }, cmd: 'save_document', args: { path: to } });
    };
    (async () => {
      const text = await ipc.invoke('open_document', { path });
      const kept = ipc.takeKeptAnswer();
      const again = ipc.takeKeptAnswer();
      const ranges = [['A', 0, partLength], ['B', partLength, 2 * partLength], ['C', 2 * partLength, 3 * partLength]];
      const wrongName = await tryCall('__ipc:keep_ranges', { of: 'answer-0', ranges });
      // The program let the answer go with that refusal: it must be opened again.
      await ipc.invoke('open_document', { path });
      const second = ipc.takeKeptAnswer();
      const keptRanges = await tryCall('__ipc:keep_ranges', { of: second.name, ranges });
      const first = await save('1', [{ kept: ['C'] }, { text: 'new', keep: 'N' }, { kept: ['A'] }], copy + '.1');
      const next = await save('2', [{ kept: ['N', 'A'] }]);
      const gone = await save('3', [{ kept: ['A', 'B'] }]);
      return { same: kept.text === text, again, wrongName, keptRanges, first, next, gone };
    })().then(done, (e) => done('failed: ' + e));`, join(app.home, 'kept.json'), copy, part('a').length);
  assert.deepEqual(sent, {
    same: true, again: null, wrongName: INVALID_CALL, keptRanges: 'ok', first: 'ok', next: 'ok',
    gone: 'chunk 0: ' + INVALID_CALL,
  });
  assert.deepEqual(await app.readFile(`${copy}.1`, null), Buffer.from(part('c') + 'new' + part('a'), 'utf8'));
  assert.deepEqual(await app.readFile(copy, null), Buffer.from('new' + part('a'), 'utf8'));
});

test('the chunks kept from the last save are let go when a document is opened', async () => {
  await keepChunk(app, 'before-open');
  assert.equal(await isKept(app, 'before-open'), true);
  await app.writeFile('other.json', '{"version": "1.0", "sections": []}');
  await app.invoke('open_document', { path: join(app.home, 'other.json') });
  assert.equal(await isKept(app, 'before-open'), false);
});

test('a document text reaches the page character for character, and a large one goes back unchanged', async () => {
  // Every kind of character a document file can hold: escapes of lone surrogates (which the page
  // reads as lone surrogates), line and paragraph separators, NUL and other control characters,
  // quotes, backslashes, a leading byte-order mark, non-ASCII text and characters outside the first
  // plane.
  const small = '\ufeff{"t": "\\ud800 \\udc00x"}\n\u2028\u2029\u0000\u0001\u001f\u007f "\\\\ \' ` Grüße 日本 🙂 \ufeff\ufffd';
  await app.writeFile('every-character.json', small);
  assert.equal(await app.invoke('open_document', { path: join(app.home, 'every-character.json') }), small);

  const line = (i) => `    {"id": "n${i}", "content": "Zeile ${i} \\u2028 \\ud83d\\ude42 \u2028 🙂 ü \\"x\\" \\\\"}`;
  const large = '[\n' + Array.from({ length: 100000 }, (_, i) => line(i)).join(',\n') + '\n]\n';
  await app.writeFile('large.json', large);
  const copy = join(app.home, 'large-copy.json');
  // Saved through the page's binding, which sends a text this long in chunks.
  const answer = await app.executeAsync(`${WITH_CORE}
    const text = await core.invoke('open_document', { path: arguments[0] });
    await core.invoke('save_document', { path: arguments[1], content: text });
    return text.length;${END_CORE}`, join(app.home, 'large.json'), copy);
  assert.equal(answer, large.length);
  assert.deepEqual(await app.readFile(copy, null), Buffer.from(large, 'utf8'));
});
