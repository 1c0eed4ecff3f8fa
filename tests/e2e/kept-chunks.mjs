// The chunks the program keeps for the page's next save, seen through the transport's own calls:
// a call sends a text under a name, and a later chunk that names it is taken only while the
// program still keeps it.

const CHUNK = '__ipc:text_chunk';
const CALL_WITH_TEXTS = '__ipc:call_with_texts';

/** Sends `text` kept under `name` ahead of a harmless call, which makes it a kept chunk. */
export async function keepChunk(app, name, text = 'kept text') {
  const call = `keep-${name}`;
  const chunk = await app.call(CHUNK, { call, member: 'content', index: 0, text, keep: name });
  if (!chunk.ok) throw new Error(`the chunk was refused: ${chunk.error}`);
  await app.invoke(CALL_WITH_TEXTS, { call, chunks: { content: 1 }, cmd: 'plugin:app|name', args: {} });
}

/** Whether the program still keeps a chunk under `name` (naming it leaves it kept). */
export async function isKept(app, name) {
  const call = `ask-${name}-${Date.now()}`;
  const chunk = await app.call(CHUNK, { call, member: 'content', index: 0, kept: [name] });
  if (!chunk.ok) return false;
  await app.invoke(CALL_WITH_TEXTS, { call, chunks: { content: 1 }, cmd: 'plugin:app|name', args: {} });
  return true;
}

/** Sends the first of two chunks of a call that never comes, as a page ended mid-save leaves. */
export async function startCall(app, call) {
  const chunk = await app.call(CHUNK, { call, member: 'content', index: 0, text: 'first', length: 10 });
  if (!chunk.ok) throw new Error(`the chunk was refused: ${chunk.error}`);
}

/** Whether the program still waits for the second chunk of `call` (it is then taken). */
export async function isWaiting(app, call) {
  return (await app.call(CHUNK, { call, member: 'content', index: 1, text: 'second' })).ok;
}
