import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { invoke, textParts } from '../../../ui/api/bindings/core.js';
import { TextPieces } from '../../../ui/api/textPieces.js';

/**
 * A stand-in for the injected transport that does what the native side does with texts sent in
 * parts: collects them per upload and puts them back among the call's arguments.
 */
function installTransport({ failPart = false } = {}) {
  const calls = [];
  const uploads = new Map();
  window.__JOTTIQUE_IPC__ = {
    invoke: vi.fn(async (cmd, args) => {
      const crossed = JSON.parse(JSON.stringify(args));
      calls.push([cmd, crossed]);
      if (cmd === '__ipc:text_part') {
        if (failPart) throw 'invalid call: expected {id, cmd, args}';
        const upload = uploads.get(crossed.upload) ?? { texts: {}, parts: {} };
        upload.texts[crossed.member] = (upload.texts[crossed.member] ?? '') + crossed.text;
        upload.parts[crossed.member] = (upload.parts[crossed.member] ?? 0) + 1;
        uploads.set(crossed.upload, upload);
        return null;
      }
      if (cmd === '__ipc:call_with_texts') {
        const upload = uploads.get(crossed.upload);
        uploads.delete(crossed.upload);
        if (JSON.stringify(upload?.parts) !== JSON.stringify(crossed.parts)) {
          throw 'invalid call: expected {id, cmd, args}';
        }
        return { cmd: crossed.cmd, args: { ...crossed.args, ...upload.texts } };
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

  test('a long text goes ahead in parts and reaches the command whole', async () => {
    const calls = installTransport();
    const content = 'x'.repeat(3 * (1 << 20) + 5);
    const answer = await invoke('save_document', { path: '/a.json', content, gone: undefined });
    expect(answer.cmd).toBe('save_document');
    expect(answer.args.path).toBe('/a.json');
    expect(answer.args.content === content).toBe(true);
    expect(Object.keys(answer.args).sort()).toEqual(['content', 'path']);
    expect(calls.map(([cmd]) => cmd)).toEqual([
      '__ipc:text_part', '__ipc:text_part', '__ipc:text_part', '__ipc:text_part', '__ipc:call_with_texts',
    ]);
    expect(calls.at(-1)[1]).toMatchObject({ cmd: 'save_document', parts: { content: 4 }, args: { path: '/a.json' } });
    // Only the first part names the whole length.
    expect(calls.slice(0, -1).map(([, args]) => args.length)).toEqual([content.length, undefined, undefined, undefined]);
  });

  test('a text held in pieces goes piece by piece, or whole when short', async () => {
    const calls = installTransport();
    const pieces = ['{"a": [', 'b'.repeat(1 << 20), ',', 'c'.repeat(1.5 * (1 << 20)), ']}'];
    const answer = await invoke('save_document', { path: '/a.json', content: new TextPieces(pieces) });
    expect(answer.args.content === pieces.join('')).toBe(true);
    expect(calls.filter(([cmd]) => cmd === '__ipc:text_part').map(([, args]) => args.text.length))
      .toEqual([7, 1 << 20, 1, 1 << 20, 0.5 * (1 << 20), 2]);
    expect(calls.find(([cmd]) => cmd === '__ipc:text_part')[1].length).toBe(pieces.join('').length);

    calls.length = 0;
    expect(await invoke('save_document', { path: '/a.json', content: new TextPieces(['{', '}']) })).toEqual({
      cmd: 'save_document',
      args: { path: '/a.json', content: '{}' },
    });
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_document']);
  });

  test('when a part of a text in pieces is refused the plain call carries it whole', async () => {
    const calls = installTransport({ failPart: true });
    const pieces = ['x'.repeat(1 << 20), 'y'.repeat(1 << 20)];
    const answer = await invoke('save_document', { path: '/a.json', content: new TextPieces(pieces) });
    expect(answer.args.content === pieces.join('')).toBe(true);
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

  test('when a part is refused the plain call gives the answer', async () => {
    const calls = installTransport({ failPart: true });
    const content = 'z'.repeat(2 * (1 << 20));
    const answer = await invoke('save_document', { path: '/a.json', content });
    expect(answer.cmd).toBe('save_document');
    expect(answer.args.content === content).toBe(true);
    expect(calls.map(([cmd]) => cmd).slice(-2)).toEqual(['__ipc:call_with_texts', 'save_document']);
  });
});

describe('textParts', () => {
  test('cuts into parts of the given length and keeps surrogate pairs whole', () => {
    expect(textParts('abcdefg', 3)).toEqual(['abc', 'def', 'g']);
    expect(textParts('ab🙂cd', 3)).toEqual(['ab', '🙂c', 'd']);
    expect(textParts('', 3)).toEqual([]);
    expect(textParts('🙂', 1)).toEqual(['\ud83d', '\ude42']);
    const text = 'é🙂'.repeat(1000);
    const parts = textParts(text, 7);
    expect(parts.join('')).toBe(text);
    expect(parts.every((part) => part.isWellFormed())).toBe(true);
  });
});
