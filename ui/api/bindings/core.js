// Page binding of the native transport: command invocation and callback registration.
//
// Exports:
//   invoke(cmd, args = {})        promise of the command's JSON answer; rejects with the error text
//   transformCallback(fn, once)   registers a page function with the transport, yields its numeric id
//   unregisterCallback(id)        forgets a registered function

function ipc() {
  return window.__JOTTIQUE_IPC__;
}

/**
 * The arguments as JSON would carry them at the top level: members whose value is undefined are
 * left out, whatever the transport does with undefined.
 */
function withoutUndefinedMembers(args) {
  if (args === null || typeof args !== 'object' || Array.isArray(args)) return args;
  let copy = null;
  for (const key of Object.keys(args)) {
    if (args[key] === undefined) {
      copy ??= { ...args };
      delete copy[key];
    }
  }
  return copy ?? args;
}

export function invoke(cmd, args = {}) {
  return ipc().invoke(cmd, withoutUndefinedMembers(args));
}

export function transformCallback(fn, once = false) {
  return ipc().transformCallback(fn, once);
}

export function unregisterCallback(id) {
  ipc().unregisterCallback(id);
}
