// Page binding of native events.
//
// Exports:
//   listen(event, handler)   subscribes handler ({event, id, payload}) to a named event from any
//                            target; resolves to the function that ends this one subscription

import { invoke, transformCallback, unregisterCallback } from './core.js';

export async function listen(event, handler) {
  const handlerId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
  } catch (error) {
    // A refused subscription must not leave its handler registered.
    unregisterCallback(handlerId);
    throw error;
  }
  return async () => {
    unregisterCallback(handlerId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
