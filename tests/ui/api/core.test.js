import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { invoke, textChunks } from '../../../ui/api/bindings/core.js';
import { TextChunks } from '../../../ui/api/textChunks.js';

/**
 * A stand-in for the injected transport that does what the native side does with texts sent in
 * chunks: collects them per call and puts them back among the call's arguments.
 */
function installTransport({ failChunk = false } = {}) {
  const calls = [];
  const pending = new Map();
  window.__JOTTIQUE_IPC__ = {
    invoke: vi.fn(async (cmd, args) => {
      const crossed = JSON.parse(JSON.stringify(args));
      calls.push([cmd, crossed]);
      if (cmd === '__ipc:text_chunk') {
        if (failChunk) throw 'invalid call: expected {id, cmd, args}';
        const arrived = pending.get(crossed.call) ?? { texts: {}, chunks: {} };
        arrived.texts[crossed.member] = (arrived.texts[crossed.member] ?? '') + crossed.text;
        arrived.chunks[crossed.member] = (arrived.chunks[crossed.member] ?? 0) + 1;
        pending.set(crossed.call, arrived);
        return null;
      }
      if (cmd === '__ipc:call_with_texts') {
        const arrived = pending.get(crossed.call);
        pending.delete(crossed.call);
        if (JSON.stringify(arrived?.chunks) !== JSON.stringify(crossed.chunks)) {
          throw 'invalid call: expected {id, cmd, args}';
        }
        return { cmd: crossed.cmd, args: { ...crossed.args, ...arrived.texts } };
      }
      return { cmd, args: crossed };
    }),
  };
  return calls;
}

describe('invoke', () => {
  beforeEach(() => {
    delete window.__JOTTIQUE_IPC__;
  });
  afterEach(() => {
    delete window.__JOTTIQUE_IPC__;
  });

  test('short arguments go in one call, without undefined members', async () => {
    const calls = installTransport();
    expect(await invoke('save_document', { path: '/a.json', content: '{}', gone: undefined })).toEqual({
      cmd: 'save_document',
      args: { path: '/a.json', content: '{}' },
    });
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_document']);
  });

  test('a long text goes ahead in chunks and reaches the command whole', async () => {
    const calls = installTransport();
    const content = 'x'.repeat(3 * (1 << 20) + 5);
    const answer = await invoke('save_document', { path: '/a.json', content, gone: undefined });
    expect(answer.cmd).toBe('save_document');
    expect(answer.args.path).toBe('/a.json');
    expect(answer.args.content === content).toBe(true);
    expect(Object.keys(answer.args).sort()).toEqual(['content', 'path']);
    expect(calls.map(([cmd]) => cmd)).toEqual([
      '__ipc:text_chunk', '__ipc:text_chunk', '__ipc:text_chunk', '__ipc:text_chunk', '__ipc:call_with_texts',
    ]);
    expect(calls.at(-1)[1]).toMatchObject({ cmd: 'save_document', chunks: { content: 4 }, args: { path: '/a.json' } });
    // Only the first chunk names the whole length.
    expect(calls.slice(0, -1).map(([, args]) => args.length)).toEqual([content.length, undefined, undefined, undefined]);
  });

  test('a text held in chunks goes chunk by chunk, or whole when short', async () => {
    const calls = installTransport();
    const chunks = ['{"a": [', 'b'.repeat(1 << 20), ',', 'c'.repeat(1.5 * (1 << 20)), ']}'];
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks(chunks) });
    expect(answer.args.content === chunks.join('')).toBe(true);
    expect(calls.filter(([cmd]) => cmd === '__ipc:text_chunk').map(([, args]) => args.text.length))
      .toEqual([7, 1 << 20, 1, 1 << 20, 0.5 * (1 << 20), 2]);
    expect(calls.find(([cmd]) => cmd === '__ipc:text_chunk')[1].length).toBe(chunks.join('').length);

    calls.length = 0;
    expect(await invoke('save_document', { path: '/a.json', content: new TextChunks(['{', '}']) })).toEqual({
      cmd: 'save_document',
      args: { path: '/a.json', content: '{}' },
    });
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_document']);
  });

  test('when a chunk of a text held in chunks is refused the plain call carries it whole', async () => {
    const calls = installTransport({ failChunk: true });
    const chunks = ['x'.repeat(1 << 20), 'y'.repeat(1 << 20)];
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks(chunks) });
    expect(answer.args.content === chunks.join('')).toBe(true);
    expect(calls.at(-1)[0]).toBe('save_document');
  });

  test('texts with a lone surrogate and arguments that are no plain object go in one call', async () => {
    const calls = installTransport();
    const long = 'y'.repeat(2 * (1 << 20));
    await invoke('save_document', { path: '/a.json', content: long + '\ud800' });
    await invoke('save_document', [long]);
    await invoke('save_document', { path: '/a.json', content: [long] });
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_document', 'save_document', 'save_document']);
  });

  test('when a chunk is refused the plain call gives the answer', async () => {
    const calls = installTransport({ failChunk: true });
    const content = 'z'.repeat(2 * (1 << 20));
    const answer = await invoke('save_document', { path: '/a.json', content });
    expect(answer.cmd).toBe('save_document');
    expect(answer.args.content === content).toBe(true);
    expect(calls.map(([cmd]) => cmd).slice(-2)).toEqual(['__ipc:call_with_texts', 'save_document']);
  });
});

describe('textChunks', () => {
  test('cuts into chunks of the given length and keeps surrogate pairs whole', () => {
    expect(textChunks('abcdefg', 3)).toEqual(['abc', 'def', 'g']);
    expect(textChunks('ab🙂cd', 3)).toEqual(['ab', '🙂c', 'd']);
    expect(textChunks('', 3)).toEqual([]);
    expect(textChunks('🙂', 1)).toEqual(['\ud83d', '\ude42']);
    const text = 'é🙂'.repeat(1000);
    const chunks = textChunks(text, 7);
    expect(chunks.join('')).toBe(text);
    expect(chunks.every((chunk) => chunk.isWellFormed())).toBe(true);
  });
});
