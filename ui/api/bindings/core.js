// Page binding of the native transport: command invocation and callback registration.
//
// Exports:
//   invoke(cmd, args = {})        promise of the command's JSON answer; rejects with the error text
//   transformCallback(fn, once)   registers a page function with the transport, yields its numeric id
//   unregisterCallback(id)        forgets a registered function

function ipc() {
  return window.__JOTTIQUE_IPC__;
}

export function invoke(cmd, args = {}) {
  return ipc().invoke(cmd, args);
}

export function transformCallback(fn, once = false) {
  return ipc().transformCallback(fn, once);
}

export function unregisterCallback(id) {
  ipc().unregisterCallback(id);
}
