import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';

// Loaded afresh for every test: the module remembers which chunks the program keeps.
let invoke;
let textChunks;
let keepAnswerChunks;
let forgetKeptChunks;
let TextChunks;

beforeEach(async () => {
  vi.resetModules();
  ({ invoke, textChunks, keepAnswerChunks, forgetKeptChunks } = await import('../../../ui/api/bindings/core.js'));
  ({ TextChunks } = await import('../../../ui/api/textChunks.js'));
});

const REFUSED = 'invalid call: expected {id, cmd, args}';

/**
 * A stand-in for the injected transport that does what the native side does with texts sent in
 * chunks: collects them per call and puts them back among the call's arguments; keeps the chunks
 * of the last call and the ranges of `keptAnswer` ({name, text}) it is told to keep.
 */
function installTransport({ failChunk = false, keptAnswer = null } = {}) {
  const calls = [];
  const pending = new Map();
  let kept = new Map();
  let answer = keptAnswer;
  window.__JOTTIQUE_IPC__ = {
    takeKeptAnswer: () => {
      const taken = answer;
      answer = null;
      return taken;
    },
    invoke: vi.fn(async (cmd, args) => {
      const crossed = JSON.parse(JSON.stringify(args));
      calls.push([cmd, crossed]);
      if (cmd === '__ipc:text_chunk') {
        if (failChunk) throw REFUSED;
        if (crossed.kept !== undefined && !crossed.kept.every((name) => kept.has(name))) {
          pending.delete(crossed.call);
          throw REFUSED;
        }
        const parts = crossed.kept !== undefined ? crossed.kept.map((name) => [name, kept.get(name)])
          : [[crossed.keep, crossed.text]];
        const arrived = pending.get(crossed.call) ?? { texts: {}, chunks: {}, kept: new Map() };
        for (const [name, text] of parts) {
          arrived.texts[crossed.member] = (arrived.texts[crossed.member] ?? '') + text;
          if (name !== undefined) arrived.kept.set(name, text);
        }
        arrived.chunks[crossed.member] = (arrived.chunks[crossed.member] ?? 0) + 1;
        pending.set(crossed.call, arrived);
        return null;
      }
      if (cmd === '__ipc:call_with_texts') {
        const arrived = pending.get(crossed.call);
        pending.delete(crossed.call);
        if (JSON.stringify(arrived?.chunks) !== JSON.stringify(crossed.chunks)) throw REFUSED;
        kept = arrived.kept;
        return { cmd: crossed.cmd, args: { ...crossed.args, ...arrived.texts } };
      }
      if (cmd === '__ipc:keep_ranges') {
        if (crossed.of !== keptAnswer?.name) throw REFUSED;
        kept = new Map(crossed.ranges.map(([name, start, end]) => [name, keptAnswer.text.slice(start, end)]));
        return null;
      }
      return { cmd, args: crossed };
    }),
  };
  return calls;
}

/** What each text chunk of the calls carried: its text's first character, or how many kept names. */
function chunksSent(calls) {
  return calls.filter(([cmd]) => cmd === '__ipc:text_chunk')
    .map(([, args]) => (args.kept !== undefined ? `kept ${args.kept.length}` : args.text[0]));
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

describe('chunks the program keeps', () => {
  const MiB = 1 << 20;
  const a = 'a'.repeat(MiB);
  const b = 'b'.repeat(MiB);
  const c = 'c'.repeat(MiB / 2);

  test('a next call names the chunks that did not change and sends the others', async () => {
    const calls = installTransport();
    await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b, c]) });
    expect(chunksSent(calls)).toEqual(['a', 'b', 'c']);
    calls.length = 0;
    const changed = 'B'.repeat(MiB);
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks([a, changed, c]) });
    expect(answer.args.content === a + changed + c).toBe(true);
    expect(chunksSent(calls)).toEqual(['kept 1', 'B', 'kept 1']);
    calls.length = 0;
    await invoke('save_document', { path: '/a.json', content: new TextChunks([a, changed, c, 'd'.repeat(10)]) });
    expect(chunksSent(calls)).toEqual(['kept 3', 'd']);
  });

  test('a name the program no longer keeps ends in the plain call, and the next call sends every text', async () => {
    let calls = installTransport();
    await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b]) });
    calls = installTransport();  // the program forgot (it was restarted)
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b]) });
    expect(answer.args.content === a + b).toBe(true);
    expect(calls.at(-1)[0]).toBe('save_document');
    calls.length = 0;
    await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b]) });
    expect(chunksSent(calls)).toEqual(['a', 'b']);
  });

  test('the first chunks of a document just opened are named as ranges of the answer the program keeps', async () => {
    const opened = a + b + c;
    const calls = installTransport({ keptAnswer: { name: 'answer-1', text: opened } });
    // The last chunk changed since the document was opened.
    await keepAnswerChunks(opened, [{ chunk: a, start: 0, end: MiB }, { chunk: b, start: MiB, end: 2 * MiB }]);
    const ranges = calls.find(([cmd]) => cmd === '__ipc:keep_ranges')[1];
    expect(ranges.of).toBe('answer-1');
    expect(ranges.ranges.map(([, start, end]) => [start, end])).toEqual([[0, MiB], [MiB, 2 * MiB]]);
    calls.length = 0;
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b, 'C']) });
    expect(answer.args.content === a + b + 'C').toBe(true);
    expect(chunksSent(calls)).toEqual(['kept 2', 'C']);
  });

  test('chunks of an answer are named only once the program took them: a save sent before sends them', async () => {
    const opened = a + b + c;
    const calls = installTransport({ keptAnswer: { name: 'answer-1', text: opened } });
    // A save came between the open and the keeping: the program let the answer go and refuses the ranges.
    const transport = window.__JOTTIQUE_IPC__;
    const answerCalls = transport.invoke.getMockImplementation();
    transport.invoke.mockImplementation(async (cmd, args) => {
      if (cmd !== '__ipc:keep_ranges') return answerCalls(cmd, args);
      calls.push([cmd, args]);
      throw REFUSED;
    });
    const keeping = keepAnswerChunks(opened, [a, b, c].map((chunk, i) => ({ chunk, start: i * MiB, end: i * MiB + chunk.length })));
    calls.length = 0;
    const saving = invoke('save_document', { path: '/a.json', content: new TextChunks([a, b, 'C']) });
    await keeping;
    expect((await saving).args.content === a + b + 'C').toBe(true);
    expect(chunksSent(calls)).toEqual(['a', 'b', 'C']);
    // No chunk refused, so no plain call that could land after a newer save.
    expect(calls.filter(([cmd]) => cmd === 'save_document' || cmd === '__ipc:call_with_texts')).toHaveLength(1);
    calls.length = 0;
    await invoke('save_document', { path: '/a.json', content: new TextChunks([a, b, 'C']) });
    expect(chunksSent(calls)).toEqual(['kept 3']);
  });

  test('a save in chunks, or another document, lets the answer go: the program is then told nothing', async () => {
    for (const between of [
      () => invoke('save_document', { path: '/a.json', content: new TextChunks([a, b]) }),
      () => forgetKeptChunks(),
    ]) {
      const opened = a + b;
      const calls = installTransport({ keptAnswer: { name: 'answer-1', text: opened } });
      await between();
      await keepAnswerChunks(opened, [{ chunk: a, start: 0, end: MiB }]);
      expect(calls.filter(([cmd]) => cmd === '__ipc:keep_ranges')).toEqual([]);
    }
  });

  test('an answer that is not the text opened, or one too short to be sent in chunks, is let go with no ranges', async () => {
    for (const { kept, opened, chunks } of [
      { kept: a + b, opened: 'another text', chunks: [{ chunk: 'another text', start: 0, end: 12 }] },
      { kept: 'x', opened: 'x', chunks: [{ chunk: 'x', start: 0, end: 1 }] },
    ]) {
      const calls = installTransport({ keptAnswer: { name: 'answer-1', text: kept } });
      await keepAnswerChunks(opened, chunks);
      expect(calls.find(([cmd]) => cmd === '__ipc:keep_ranges')[1]).toEqual({ of: 'answer-1', ranges: [] });
    }
  });
});

// A chunk that makes its text when asked (as the saved text's chunks do), counting how often.
class MadeChunk {
  constructor(letter, length) {
    this.letter = letter;
    this.length = length;
    this.made = 0;
  }

  text() {
    this.made += 1;
    return this.letter.repeat(this.length);
  }
}

describe('chunks that make their texts', () => {
  const MiB = 1 << 20;

  test('one the program keeps is named by the object, its text not made; the others are made and sent', async () => {
    const calls = installTransport();
    const [x, y, z] = [new MadeChunk('x', MiB / 2), new MadeChunk('y', 3 * MiB), new MadeChunk('z', MiB)];
    await invoke('save_document', { path: '/a.json', content: new TextChunks(['{', x, y, z, '}']) });
    // A text longer than a chunk is sent in several, and named again as all of them.
    expect(chunksSent(calls)).toEqual(['{', 'x', 'y', 'y', 'y', 'z', '}']);
    calls.length = 0;
    const changed = new MadeChunk('Y', 3 * MiB);
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks(['{', x, changed, z, '}!']) });
    expect(answer.args.content === '{' + x.text() + changed.text() + z.text() + '}!').toBe(true);
    expect(chunksSent(calls)).toEqual(['kept 2', 'Y', 'Y', 'Y', 'kept 1', '}']);
    expect(calls[0][1].length).toBe(2 + 4.5 * MiB + 1);
    expect([x.made, y.made, changed.made, z.made]).toEqual([2, 1, 2, 2]);
  });

  test('a short text, a refused name and a forgotten list each end as the text made whole', async () => {
    let calls = installTransport();
    const small = new MadeChunk('s', 10);
    expect((await invoke('save_document', { path: '/a.json', content: new TextChunks(['{', small, '}']) })).args)
      .toEqual({ path: '/a.json', content: '{ssssssssss}' });
    expect(calls.map(([cmd]) => cmd)).toEqual(['save_document']);

    const [x, y] = [new MadeChunk('x', MiB), new MadeChunk('y', 2 * MiB)];
    await invoke('save_document', { path: '/a.json', content: new TextChunks([x, y]) });
    calls = installTransport(); // the program forgot (it was restarted)
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks([x, y]) });
    expect(answer.args.content === x.text() + y.text()).toBe(true);
    expect(calls.map(([cmd]) => cmd).slice(-2)).toEqual(['__ipc:call_with_texts', 'save_document']);
    calls.length = 0;
    await invoke('save_document', { path: '/a.json', content: new TextChunks([x, y]) });
    expect(chunksSent(calls)).toEqual(['x', 'y', 'y']);

    // Another document opened: the page forgets what the program kept for this one.
    forgetKeptChunks();
    calls.length = 0;
    await invoke('save_document', { path: '/a.json', content: new TextChunks([x, y]) });
    expect(chunksSent(calls)).toEqual(['x', 'y', 'y']);
  });

  test('the chunks of a document just opened are ranges of the answer, cut as they are sent, and named by the object', async () => {
    const [head, x, y] = ['{', new MadeChunk('x', MiB / 2), new MadeChunk('y', 2 * MiB + 3)];
    const opened = head + x.text() + y.text() + '}';
    const calls = installTransport({ keptAnswer: { name: 'answer-1', text: opened } });
    const start = 1 + MiB / 2;
    await keepAnswerChunks(opened, [
      { chunk: head, start: 0, end: 1 }, { chunk: x, start: 1, end: start }, { chunk: y, start, end: start + y.length },
    ]);
    const ranges = calls.find(([cmd]) => cmd === '__ipc:keep_ranges')[1].ranges;
    expect(ranges.map(([, from, to]) => [from, to])).toEqual([
      [0, 1], [1, start], [start, start + MiB], [start + MiB, start + 2 * MiB], [start + 2 * MiB, start + 2 * MiB + 3],
    ]);
    calls.length = 0;
    const made = [x.made, y.made];
    const answer = await invoke('save_document', { path: '/a.json', content: new TextChunks([head, x, y, ']']) });
    expect(answer.args.content === head + x.text() + y.text() + ']').toBe(true);
    expect(chunksSent(calls)).toEqual(['kept 5', ']']);
    expect([x.made, y.made]).toEqual(made.map((count) => count + 1));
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
