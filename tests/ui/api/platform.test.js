import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { platform, hasBackend, BUILT_IN_AI_CONFIG } from '../../../ui/api/platform.js';

const FILTERS = [{ name: 'JSON', extensions: ['json'] }];
const BUILT_IN = {
  provider: 'openai',
  model: '',
  apiKey: '',
  providers: [
    { id: 'openai', name: 'OpenAI', defaultModel: 'gpt-4o' },
    { id: 'anthropic', name: 'Anthropic', defaultModel: 'claude-sonnet-5' },
    { id: 'openrouter', name: 'OpenRouter', defaultModel: 'openai/gpt-4o' },
  ],
};

/**
 * A stand-in for the transport the program injects. Arguments cross as JSON, as they do in the
 * program, so members whose value is undefined are left out. `answers` maps a command name to its
 * answer or to a function of the arguments (which may throw a text to reject like the program).
 */
function installTransport(answers = {}) {
  const log = [];
  const callbacks = new Map();
  const listeners = [];
  let nextId = 1;
  const transport = {
    invoke: vi.fn(async (cmd, args = {}) => {
      const crossed = JSON.parse(JSON.stringify(args));
      log.push([cmd, crossed]);
      if (cmd === 'plugin:event|listen') {
        const eventId = nextId++;
        listeners.push({ event: crossed.event, handler: crossed.handler, eventId });
        return eventId;
      }
      if (cmd === 'plugin:event|unlisten') {
        const index = listeners.findIndex((l) => l.eventId === crossed.eventId);
        if (index >= 0) listeners.splice(index, 1);
        return null;
      }
      const answer = answers[cmd];
      return typeof answer === 'function' ? answer(crossed) : answer ?? null;
    }),
    transformCallback: vi.fn((fn) => {
      const id = nextId++;
      callbacks.set(id, fn);
      log.push(['transformCallback', id]);
      return id;
    }),
    unregisterCallback: vi.fn((id) => {
      callbacks.delete(id);
      log.push(['unregisterCallback', id]);
    }),
  };
  window.__JOTTIQUE_IPC__ = transport;
  return {
    log,
    transport,
    commands: () => log.filter(([name]) => name !== 'transformCallback' && name !== 'unregisterCallback'),
    emit(event, payload) {
      for (const listener of listeners.filter((l) => l.event === event)) {
        callbacks.get(listener.handler)?.({ event, id: listener.eventId, payload });
      }
    },
  };
}

function reject(text) {
  return () => {
    throw text;
  };
}

let warn;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__JOTTIQUE_IPC__;
  vi.restoreAllMocks();
});

describe('with the program', () => {
  test('hasBackend follows the transport global at each call', () => {
    expect(hasBackend()).toBe(false);
    installTransport();
    expect(hasBackend()).toBe(true);
  });

  test('openDocument with a path reads, then records last-opened, then the recent entry', async () => {
    const t = installTransport({ open_document: '{"sections":[]}' });
    await expect(platform.openDocument('/d/n.json')).resolves.toEqual({ content: '{"sections":[]}', filePath: '/d/n.json' });
    expect(t.commands()).toEqual([
      ['open_document', { path: '/d/n.json' }],
      ['save_last_opened_file', { path: '/d/n.json' }],
      ['add_recent_file', { path: '/d/n.json' }],
    ]);
    expect(warn).not.toHaveBeenCalled();
  });

  test('openDocument without a path asks through the open dialog first', async () => {
    const t = installTransport({ 'plugin:dialog|open': '/d/c.json', open_document: 'x' });
    await expect(platform.openDocument()).resolves.toEqual({ content: 'x', filePath: '/d/c.json' });
    expect(t.commands()).toEqual([
      ['plugin:dialog|open', { options: { filters: FILTERS } }],
      ['open_document', { path: '/d/c.json' }],
      ['save_last_opened_file', { path: '/d/c.json' }],
      ['add_recent_file', { path: '/d/c.json' }],
    ]);
  });

  test.each([[null], ['']])('a cancelled open dialog (%j) yields null and invokes no command', async (answer) => {
    const t = installTransport({ 'plugin:dialog|open': answer });
    await expect(platform.openDocument('')).resolves.toBeNull();
    expect(t.commands().map(([name]) => name)).toEqual(['plugin:dialog|open']);
  });

  test('an empty file is yielded and records nothing', async () => {
    const t = installTransport({ open_document: '' });
    await expect(platform.openDocument('/e.json')).resolves.toEqual({ content: '', filePath: '/e.json' });
    expect(t.commands()).toEqual([['open_document', { path: '/e.json' }]]);
  });

  test('a failed read rejects with the error text and records nothing', async () => {
    const t = installTransport({ open_document: reject('Failed to read file: No such file or directory (os error 2)') });
    await expect(platform.openDocument('/gone.json')).rejects.toBe('Failed to read file: No such file or directory (os error 2)');
    expect(t.commands()).toEqual([['open_document', { path: '/gone.json' }]]);
  });

  test('a failed last-opened record skips the recent entry and fails the method', async () => {
    const t = installTransport({ open_document: 'x', save_last_opened_file: reject('Failed to write') });
    await expect(platform.openDocument('/a.json')).rejects.toBe('Failed to write');
    expect(t.commands().map(([name]) => name)).toEqual(['open_document', 'save_last_opened_file']);
  });

  test('saveDocument writes, then records last-opened and the recent entry', async () => {
    const t = installTransport();
    await expect(platform.saveDocument('/a.json', 'TEXT')).resolves.toBeNull();
    expect(t.commands()).toEqual([
      ['save_document', { path: '/a.json', content: 'TEXT' }],
      ['save_last_opened_file', { path: '/a.json' }],
      ['add_recent_file', { path: '/a.json' }],
    ]);
  });

  test('saveDocument sends a text given in pieces as one text', async () => {
    const t = installTransport();
    await platform.saveDocument('/a.json', ['{', '"v": 1', '}']);
    expect(t.commands()[0]).toEqual(['save_document', { path: '/a.json', content: '{"v": 1}' }]);
  });

  test('opening a document forgets the chunks the program kept for the saves of the one before', async () => {
    const t = installTransport({ open_document: '{"sections":[]}' });
    const long = ['{', 'x'.repeat(3 << 20), '}'];
    const sent = () => t.commands().filter(([name]) => name === '__ipc:text_chunk')
      .map(([, args]) => (args.kept ? 'kept' : 'text'));
    await platform.saveDocument('/a.json', long);
    t.log.length = 0;
    await platform.saveDocument('/a.json', long);
    expect(sent()).toEqual(['kept']);
    await platform.openDocument('/b.json');
    t.log.length = 0;
    await platform.saveDocument('/a.json', long);
    expect(sent()).toEqual(['text', 'text', 'text', 'text', 'text']);
  });

  test('saveDocument with an empty path records nothing', async () => {
    const t = installTransport();
    await platform.saveDocument('', 'TEXT');
    expect(t.commands()).toEqual([['save_document', { path: '', content: 'TEXT' }]]);
  });

  test('a failed save records nothing', async () => {
    const t = installTransport({ save_document: reject('Failed to write file: Permission denied (os error 13)') });
    await expect(platform.saveDocument('/a.json', 'T')).rejects.toBe('Failed to write file: Permission denied (os error 13)');
    expect(t.commands().map(([name]) => name)).toEqual(['save_document']);
  });

  test('saveDocumentAs proposes notes.json, then writes and records under the chosen path', async () => {
    const t = installTransport({ 'plugin:dialog|save': '/x/mine.json' });
    await expect(platform.saveDocumentAs('TEXT')).resolves.toBe('/x/mine.json');
    expect(t.commands()).toEqual([
      ['plugin:dialog|save', { options: { filters: FILTERS, defaultPath: 'notes.json' } }],
      ['save_document', { path: '/x/mine.json', content: 'TEXT', replace: true }],
      ['save_last_opened_file', { path: '/x/mine.json' }],
      ['add_recent_file', { path: '/x/mine.json' }],
    ]);
  });

  test.each([[null], ['']])('a cancelled save dialog (%j) yields null and writes nothing', async (answer) => {
    const t = installTransport({ 'plugin:dialog|save': answer });
    await expect(platform.saveDocumentAs('TEXT')).resolves.toBeNull();
    expect(t.commands().map(([name]) => name)).toEqual(['plugin:dialog|save']);
  });

  test('a failed save under a new path yields no path', async () => {
    const t = installTransport({ 'plugin:dialog|save': '/x.json', save_document: reject('boom') });
    await expect(platform.saveDocumentAs('T')).rejects.toBe('boom');
    expect(t.commands().map(([name]) => name)).toEqual(['plugin:dialog|save', 'save_document']);
  });

  test('the steps of one method wait for each other', async () => {
    let release;
    const t = installTransport({ open_document: () => new Promise((resolve) => { release = resolve; }) });
    const opening = platform.openDocument('/slow.json');
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    expect(t.commands().map(([name]) => name)).toEqual(['open_document']);
    release('x');
    await opening;
    expect(t.commands().map(([name]) => name)).toEqual(['open_document', 'save_last_opened_file', 'add_recent_file']);
  });

  test.each([
    ['getLastOpenedFile', [], 'get_last_opened_file', {}, '/last.json'],
    ['saveLastOpenedFile', ['/p.json'], 'save_last_opened_file', { path: '/p.json' }, null],
    ['addRecentFile', ['/p.json'], 'add_recent_file', { path: '/p.json' }, null],
    ['getRecentFiles', [], 'get_recent_files', {}, ['/a.json', '/b.json']],
    ['setAIConfig', [{ provider: 'anthropic', model: 'm', apiKey: 'k' }], 'set_ai_config',
      { config: { provider: 'anthropic', model: 'm', apiKey: 'k' } }, null],
  ])('%s sends exactly its arguments', async (method, args, command, sent, answer) => {
    const t = installTransport({ [command]: answer });
    await expect(platform[method](...args)).resolves.toEqual(answer);
    expect(t.commands()).toEqual([[command, sent]]);
  });

  test('commands without arguments hand an empty object to the transport', async () => {
    const t = installTransport();
    await platform.getLastOpenedFile();
    expect(t.transport.invoke).toHaveBeenCalledWith('get_last_opened_file', {});
  });

  test.each([[null], [undefined]])('getRecentFiles turns %j into []', async (answer) => {
    installTransport({ get_recent_files: () => answer });
    await expect(platform.getRecentFiles()).resolves.toEqual([]);
  });

  test.each([
    ['an undefined title', ['', 'text', undefined], { prompt: '', content: 'text' }],
    ['an empty title', ['', 'text', ''], { prompt: '', content: 'text', title: '' }],
    ['a title', ['p', 'text', 'T'], { prompt: 'p', content: 'text', title: 'T' }],
  ])('processWithAI with %s', async (_, args, sent) => {
    const t = installTransport({ ai_process: { title: 'New', response: 'Better' } });
    await expect(platform.processWithAI(...args)).resolves.toEqual({ title: 'New', response: 'Better' });
    expect(t.commands()).toEqual([['ai_process', sent]]);
    expect(Object.keys(t.commands()[0][1])).toEqual(Object.keys(sent));
  });

  test('members whose value is undefined never reach the transport', async () => {
    const t = installTransport();
    vi.spyOn(window, 'open').mockImplementation(() => null);
    await platform.processWithAI('', 'text', undefined);
    await platform.openExternalLink('https://example.com/');
    expect(t.transport.invoke.mock.calls.map(([cmd, args]) => [cmd, Object.keys(args)])).toEqual([
      ['ai_process', ['prompt', 'content']],
      ['plugin:shell|open', ['path']],
    ]);
  });

  test('processWithAI passes a rejection through unchanged', async () => {
    installTransport({ ai_process: reject('No API key configured. Open Settings to add one.') });
    await expect(platform.processWithAI('', 'x')).rejects.toBe('No API key configured. Open Settings to add one.');
  });

  test.each([[null], [''], [false], [0]])('getAIConfig turns %j into the built-in settings', async (answer) => {
    installTransport({ get_ai_config: () => answer });
    await expect(platform.getAIConfig()).resolves.toEqual(BUILT_IN);
  });

  test('getAIConfig passes a real answer on unchanged', async () => {
    const answer = { provider: 'anthropic', model: 'x' };
    installTransport({ get_ai_config: answer });
    await expect(platform.getAIConfig()).resolves.toEqual(answer);
  });

  test('the built-in settings handed out can be changed without touching the next ones', async () => {
    installTransport({ get_ai_config: null });
    const first = await platform.getAIConfig();
    first.providers[0].defaultModel = 'changed';
    first.model = 'changed';
    await expect(platform.getAIConfig()).resolves.toEqual(BUILT_IN);
    expect(BUILT_IN_AI_CONFIG).toEqual(BUILT_IN);
  });

  test.each([
    ['onFileNew', 'file-new'],
    ['onFileOpenRequest', 'file-open-request'],
    ['onFileSaveRequest', 'file-save-request'],
    ['onFileSaveAsRequest', 'file-save-as-request'],
    ['onDarkModeToggle', 'dark-mode-toggle'],
    ['onShowSettings', 'show-settings'],
    ['onToggleSidebar', 'toggle-sidebar'],
  ])('%s subscribes to %s from any target; the handler gets the payload alone', async (method, event) => {
    const t = installTransport();
    const handler = vi.fn();
    const unsubscribe = await platform[method](handler);
    expect(unsubscribe).toBeTypeOf('function');
    const [, handlerId] = t.log.find(([name]) => name === 'transformCallback');
    expect(t.commands()).toEqual([['plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId }]]);
    t.emit(event, 'payload-text');
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith('payload-text');
  });

  test('unsubscribing unregisters the handler, then unlistens, and ends only that subscription', async () => {
    const t = installTransport();
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await platform.onFileNew(first);
    await platform.onFileNew(second);
    const eventIds = t.commands().filter(([name]) => name === 'plugin:event|listen');
    expect(eventIds).toHaveLength(2);
    const firstHandlerId = t.log.find(([name]) => name === 'transformCallback')[1];
    const logLength = t.log.length;
    await stopFirst();
    const firstEventId = await t.transport.invoke.mock.results[0].value;
    expect(t.log.slice(logLength)).toEqual([
      ['unregisterCallback', firstHandlerId],
      ['plugin:event|unlisten', { event: 'file-new', eventId: firstEventId }],
    ]);
    t.emit('file-new', 'x');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('x');
  });

  test('openExternalLink opens the URL through the shell with {path} alone', async () => {
    const t = installTransport();
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await platform.openExternalLink('https://example.com/a');
    expect(t.commands()).toEqual([['plugin:shell|open', { path: 'https://example.com/a' }]]);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('outside the program', () => {
  const warnings = () => warn.mock.calls.map((args) => args.join(' '));

  test('getRecentFiles yields [] after one warning naming get_recent_files', async () => {
    await expect(platform.getRecentFiles()).resolves.toEqual([]);
    expect(warnings()).toEqual(['[platform] No backend for command: get_recent_files']);
  });

  test('getAIConfig yields the built-in settings after one warning', async () => {
    await expect(platform.getAIConfig()).resolves.toEqual(BUILT_IN);
    expect(warnings()).toEqual(['[platform] No backend for command: get_ai_config']);
  });

  test('saveDocument with a path warns for each of its three commands and yields null', async () => {
    await expect(platform.saveDocument('/a.json', 'x')).resolves.toBeNull();
    expect(warnings()).toEqual([
      '[platform] No backend for command: save_document',
      '[platform] No backend for command: save_last_opened_file',
      '[platform] No backend for command: add_recent_file',
    ]);
  });

  test('saveDocument with an empty path warns once', async () => {
    await platform.saveDocument('', 'x');
    expect(warnings()).toEqual(['[platform] No backend for command: save_document']);
  });

  test.each([
    ['openDocument', []],
    ['openDocument', ['/a.json']],
    ['saveDocumentAs', ['x']],
  ])('%s yields null without a warning', async (method, args) => {
    await expect(platform[method](...args)).resolves.toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  test.each([
    ['getLastOpenedFile', [], 'get_last_opened_file'],
    ['processWithAI', ['', 'x', 'y'], 'ai_process'],
    ['setAIConfig', [{}], 'set_ai_config'],
  ])('%s yields null after a warning', async (method, args, command) => {
    await expect(platform[method](...args)).resolves.toBeNull();
    expect(warnings()).toEqual([`[platform] No backend for command: ${command}`]);
  });

  test('subscriptions yield a function that does nothing, silently', async () => {
    const unsubscribe = await platform.onShowSettings(() => {});
    expect(unsubscribe).toBeTypeOf('function');
    expect(unsubscribe()).toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
  });

  test('openExternalLink opens the URL in a new browsing context', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await platform.openExternalLink('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank');
  });
});

describe('failed subscriptions', () => {
  test('a refused subscription rejects with the refusal and leaves no handler registered', async () => {
    const t = installTransport();
    t.transport.invoke.mockImplementationOnce(async () => {
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    await expect(platform.onFileNew(() => {})).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    const [, handlerId] = t.log.find(([name]) => name === 'transformCallback');
    expect(t.transport.unregisterCallback).toHaveBeenCalledWith(handlerId);
  });
});
