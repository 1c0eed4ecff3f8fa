// "Enhance with AI" in the real program, against a loopback stand-in of the
// AI services: without a key the user is told so; with one, the compose
// panel and the editor store what the service answered. Calls to a slow
// service run side by side, and quitting does not wait for them.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { E2E_BINARY, startApp } from './harness.mjs';
import {
  chooseProvider, click, clickHidden, NO_KEY, openSettings, QUIET_RENDERER, readDocument, startWithDocument,
  textOf, typeInto, valueOf, waitForElement, waitForNoElement,
} from './ai-page.mjs';
import { answerWith, startMockServices, systemPromptOf, TITLE_PROMPT_START, userMessageOf } from './ai-mock.mjs';

const KEY = 'sk-e2e-openai-4fQ9';
const EXISTING = {
  id: 'e2enote01',
  title: 'Shopping',
  content: 'milk, eggs',
  tags: [],
  timestamp: '01.02.2026 - 10:00',
};

let mock;
let app;
let documentPath;

before(async () => {
  mock = await startMockServices();
  app = await startApp({
    args: [`--ai-base=${mock.base}`, `--ai-ca=${mock.caFile}`],
    env: QUIET_RENDERER,
  });
  documentPath = await startWithDocument(app, [EXISTING]);
});

after(async () => {
  await app?.close();
  await mock?.close();
});

const ANTHROPIC_KEY = 'sk-ant-e2e-77Hc';
const ANTHROPIC_MODEL = 'claude-e2e-model';

/** Stores the AI settings a test needs, as the settings dialog would. */
function useService(provider, apiKey, model = '') {
  return app.invoke('set_ai_config', { config: { provider, model, apiKey } });
}

async function alertTexts() {
  const state = await app.windowState();
  return (state.messageBoxes || []).map((box) => box.text);
}

async function composeWithAI(content) {
  if (!(await app.execute('return !!document.querySelector(".compose-panel");'))) {
    await click(app, 'button[aria-label="New note"]');
    await waitForElement(app, '.compose-panel');
  }
  await typeInto(app, '.compose-panel .body-input', content);
  if (!(await app.execute('return document.querySelector(".checkbox-label input").checked;'))) {
    await click(app, '.checkbox-label input');
  }
  await click(app, '.compose-panel .btn-primary');
}

/**
 * Adds a note with "Enhance with AI" and waits for it in the file: the first section that
 * isTheNote picks. Returns the saved document and that section.
 */
async function addWithAI(content, isTheNote, what) {
  await composeWithAI(content);
  // The panel closes once the note is added; a failure would show an alert instead.
  await app.waitFor(async () => (await alertTexts()).length > 0 ||
    app.execute('return !document.querySelector(".compose-panel");'), { what: 'the note to be added' });
  assert.deepEqual(await alertTexts(), []);
  let saved;
  const note = await app.waitFor(async () => {
    saved = await readDocument(documentPath);
    return saved.sections.find(isTheNote);
  }, { what });
  return { saved, note };
}

test('without a key, "Enhance with AI" ends in an alert and adds nothing', async () => {
  const before = await readDocument(documentPath);
  await composeWithAI('first draft');

  const texts = await app.waitFor(async () => {
    const shown = await alertTexts();
    return shown.length > 0 && shown;
  }, { what: 'the alert' });
  assert.deepEqual(texts, [`Error: ${NO_KEY}`]);
  await app.closeMessageBoxes();

  assert.equal(mock.requests.length, 0);
  assert.deepEqual(await readDocument(documentPath), before);
  assert.equal(await valueOf(app, '.compose-panel .body-input'), 'first draft', 'the panel keeps the input');
  await app.waitFor(async () => (await textOf(app, '.compose-panel .btn-primary'))?.trim() === 'Add Note',
    { what: 'the panel to be usable again' });
});

test('without a key, the editor says so in its status line and changes nothing', async () => {
  await clickHidden(app, `#section-${EXISTING.id} .edit-btn`);
  await waitForElement(app, '.note-editor .enhance-btn');
  await click(app, '.note-editor .enhance-btn');
  await app.waitFor(async () => (await textOf(app, '.note-editor .ai-message')) === NO_KEY,
    { what: 'the status line' });
  assert.equal(await app.execute('return document.querySelector(".ai-message").classList.contains("ai-error");'), true);
  assert.equal(await valueOf(app, '.note-editor .edit-content'), EXISTING.content);
  assert.equal(mock.requests.length, 0);
  await click(app, '.note-editor .cancel-btn');
  await waitForNoElement(app, '.note-editor');
});

test('with a key saved in Settings, the new note holds the service\'s title and answer', async () => {
  await openSettings(app);
  await chooseProvider(app, 'openai');
  await typeInto(app, '#api-key', KEY);
  await click(app, '.save-btn');
  await waitForNoElement(app, '.modal-backdrop', 'the dialog to close after saving');

  mock.setResponder((request) => answerWith(request.service,
    systemPromptOf(request).startsWith(TITLE_PROMPT_START) ? 'Mock Title' : 'Enhanced body from the mock'));
  const { saved, note: added } = await addWithAI('second draft', (s) => s.id !== EXISTING.id, 'the new note in the file');
  assert.equal(saved.sections.length, 2);
  assert.equal(added.title, 'Mock Title');
  assert.equal(added.content, 'Enhanced body from the mock');

  // The answer first, then the title: both to OpenAI with the stored key and its default model.
  assert.equal(mock.requests.length, 2);
  const [main, title] = mock.requests;
  for (const request of mock.requests) {
    assert.equal(request.service, 'openai');
    assert.equal(request.method, 'POST');
    assert.equal(request.headers.authorization, `Bearer ${KEY}`);
    assert.equal(request.headers['http-referer'], undefined);
    assert.equal(request.json.model, 'gpt-4o');
  }
  assert.ok(main.raw.startsWith('{"messages":[{"content":"You are a helpful assistant.'), main.raw.slice(0, 80));
  assert.equal(userMessageOf(main), 'second draft');
  assert.ok(systemPromptOf(title).startsWith(TITLE_PROMPT_START));
  assert.equal(userMessageOf(title), 'second draft');
});

test('the editor\'s enhancement replaces the body for review and is stored on Save', async () => {
  await useService('openai', KEY);
  mock.requests.length = 0;
  mock.setResponder((request) => answerWith(request.service, 'milk, eggs, bread'));

  await clickHidden(app, `#section-${EXISTING.id} .edit-btn`);
  await waitForElement(app, '.note-editor .enhance-btn');
  await click(app, '.note-editor .enhance-btn');
  await app.waitFor(async () => (await textOf(app, '.note-editor .ai-message')) && !(await app.execute(
    'return document.querySelector(".note-editor .enhance-btn").disabled;')), { what: 'the enhancement' });
  assert.equal(await textOf(app, '.note-editor .ai-message'), 'AI enhancement applied \u2014 review and save');
  assert.equal(await valueOf(app, '.note-editor .edit-content'), 'milk, eggs, bread');

  // Nothing is stored before the user saves.
  const beforeSave = await readDocument(documentPath);
  assert.equal(beforeSave.sections.find((s) => s.id === EXISTING.id).content, EXISTING.content);

  await click(app, '.note-editor .save-btn');
  await waitForNoElement(app, '.note-editor');
  const saved = await app.waitFor(async () => {
    const doc = await readDocument(documentPath);
    const note = doc.sections.find((s) => s.id === EXISTING.id);
    return note.content !== EXISTING.content && note;
  }, { what: 'the edit in the file' });
  assert.equal(saved.content, 'milk, eggs, bread');
  assert.equal(saved.title, EXISTING.title);

  // A titled note asks once, with the title before the body.
  assert.equal(mock.requests.length, 1);
  assert.equal(userMessageOf(mock.requests[0]), `Title: ${EXISTING.title}\n\n${EXISTING.content}`);
});

test('a refusal of the service reaches the user as an alert and adds nothing', async () => {
  await useService('openai', KEY);
  mock.requests.length = 0;
  const body = { error: { message: 'Incorrect API key provided', type: 'invalid_request_error' } };
  mock.setResponder(() => ({ status: 401, json: body }));
  const before = await readDocument(documentPath);

  await composeWithAI('third draft');
  const texts = await app.waitFor(async () => {
    const shown = await alertTexts();
    return shown.length > 0 && shown;
  }, { what: 'the alert' });
  assert.deepEqual(texts, [`Error: API error (401 Unauthorized): ${JSON.stringify(body)}`]);
  await app.closeMessageBoxes();

  assert.equal(mock.requests.length, 1, 'no title is asked for after a failed answer');
  assert.deepEqual(await readDocument(documentPath), before);
  await click(app, '.compose-panel .btn-secondary');
  await waitForNoElement(app, '.compose-panel');
});

test('Anthropic, chosen in Settings with a model, is asked once for a titled note', async () => {
  await openSettings(app);
  await chooseProvider(app, 'anthropic');
  await typeInto(app, '#api-key', ANTHROPIC_KEY);
  await typeInto(app, '#ai-model', ANTHROPIC_MODEL);
  await click(app, '.save-btn');
  await waitForNoElement(app, '.modal-backdrop', 'the dialog to close after saving');

  mock.requests.length = 0;
  mock.setResponder((request) => answerWith(request.service, 'An answer from Claude'));
  await click(app, 'button[aria-label="New note"]');
  await waitForElement(app, '.compose-panel');
  await typeInto(app, '.compose-panel .header-input', 'My title');
  const { note: saved } = await addWithAI('fourth draft', (s) => s.title === 'My title', 'the titled note in the file');
  assert.equal(saved.content, 'An answer from Claude');

  assert.equal(mock.requests.length, 1);
  const [request] = mock.requests;
  assert.equal(request.service, 'anthropic');
  assert.equal(request.headers['x-api-key'], ANTHROPIC_KEY);
  assert.equal(request.headers['anthropic-version'], '2023-06-01');
  assert.equal(request.headers.authorization, undefined);
  assert.equal(request.json.model, ANTHROPIC_MODEL);
  assert.equal(request.json.messages.length, 1);
  assert.equal(userMessageOf(request), 'Title: My title\n\nfourth draft');
  assert.ok(systemPromptOf(request).startsWith('You are a helpful assistant.'));
});

test('Anthropic answers that think before the text give the new note its body and its title', async () => {
  await useService('anthropic', ANTHROPIC_KEY, ANTHROPIC_MODEL);
  mock.requests.length = 0;
  mock.setResponder((request) => {
    const texts = systemPromptOf(request).startsWith(TITLE_PROMPT_START)
      ? ['Thought-out title'] : ['Thought-out ', 'body'];
    return {
      status: 200,
      json: {
        id: 'msg_e2e', type: 'message', role: 'assistant', model: request.json.model,
        content: [
          { type: 'thinking', thinking: '', signature: 'EqQBCkYIBxgCKkDe2eSignature' },
          ...texts.map((text) => ({ type: 'text', text })),
        ],
        stop_reason: 'end_turn', stop_sequence: null,
      },
    };
  });
  const { note: saved } = await addWithAI('fifth draft', (s) => s.content === 'Thought-out body',
    'the thought-out note in the file');
  assert.equal(saved.title, 'Thought-out title');

  // The request asks for nothing more than before: no thinking settings, no sampling.
  assert.equal(mock.requests.length, 2);
  for (const request of mock.requests) {
    assert.deepEqual(Object.keys(request.json), ['max_tokens', 'messages', 'model', 'system']);
    assert.equal(request.json.max_tokens, 4096);
  }
});

test('ai_process calls to a slow service run side by side', async () => {
  const CALLS = 4;
  await useService('anthropic', ANTHROPIC_KEY, ANTHROPIC_MODEL);
  mock.requests.length = 0;
  mock.resetCounts();
  // Each answer waits until all the calls have reached the service (or gives
  // up after a while, so calls that queue fail the test instead of hanging).
  mock.setResponder(async (request) => {
    await mock.whenOpen(CALLS, 5000);
    return answerWith(request.service, `answer to ${userMessageOf(request)}`);
  });
  const results = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const calls = Array.from({ length: arguments[0] }, (_, i) => window.__JOTTIQUE_IPC__.invoke('ai_process',
      { prompt: '', content: 'call ' + i, title: 'T' + i }).then((value) => value, (error) => 'failed: ' + error));
    Promise.all(calls).then(done);`, CALLS);

  assert.equal(mock.mostOpen, CALLS, 'every call had its request open at the same time');
  assert.deepEqual(results, Array.from({ length: CALLS }, (_, i) => ({
    title: `T${i}`, response: `answer to Title: T${i}\n\ncall ${i}`,
  })));
});

test('quitting while calls are in flight ends the program at once, with status 0', async () => {
  // The program runs under a wrapper that writes its exit status; the same
  // folders keep the stored key and the document.
  await useService('anthropic', ANTHROPIC_KEY, ANTHROPIC_MODEL);
  await app.stop();
  const exitFile = join(app.home, 'exit-status');
  const quitting = await startApp({
    folders: app.folders,
    binary: join(import.meta.dirname, 'record-exit.sh'),
    args: [`--ai-base=${mock.base}`, `--ai-ca=${mock.caFile}`],
    env: { ...QUIET_RENDERER, JOTTIQUE_E2E_BINARY: E2E_BINARY, JOTTIQUE_E2E_EXIT_FILE: exitFile },
  });
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  try {
    mock.requests.length = 0;
    mock.setResponder(async (request) => {
      if (userMessageOf(request).endsWith('held')) await held;
      return answerWith(request.service, 'busy '.repeat(4000));
    });
    // Three calls the service holds, and six that keep coming back at once,
    // so that workers are inside their requests while the program quits.
    await quitting.execute(`
      const ipc = window.__JOTTIQUE_IPC__;
      const call = (content) => ipc.invoke('ai_process', { prompt: '', content, title: 'T' });
      for (let i = 0; i < 3; i += 1) call('held').catch(() => {});
      const again = () => call('busy').then(again, () => {});
      for (let i = 0; i < 6; i += 1) again();
      return null;`);
    const heldRequests = () => mock.requests.filter((r) => userMessageOf(r).endsWith('held'));
    await quitting.waitFor(() => heldRequests().length === 3 && mock.requests.length > 50,
      { what: 'three held calls and many quick ones' });

    await quitting.pressKeys('ctrl+q');
    const status = await quitting.waitFor(() => readFile(exitFile, 'utf8').catch(() => null),
      { what: 'the program to end' });
    assert.equal(status.trim(), '0');
    // It ended while the service still held those three requests.
    await quitting.waitFor(() => mock.open === 0, { what: 'the requests to be dropped' });
    assert.deepEqual(heldRequests().map((r) => r.abandoned), [true, true, true]);
  } finally {
    release();
    await quitting.close();
  }
});
