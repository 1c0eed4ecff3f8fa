/*
 * Returns the script that defines window.__JOTTIQUE_IPC__ in the page. invoke posts {id, cmd, key,
 * args or raw} to the "jottique" message handler and turns the reply into a resolved value or a
 * rejection carrying a plain string. transformCallback registers callbacks that the native side
 * later runs through __deliver, and once-only callbacks are removed after their first delivery.
 * takeKeptAnswer hands over the last kept long text once. The object is frozen and its property
 * cannot be redefined, and running the script again returns early.
 */
#include "host/gtk/script_binding.h"

#include <string>

#include <nlohmann/json.hpp>

namespace host::gtk {

std::string ipc_binding_script(std::string_view page_key) {
  // Answers come back as JSON text {ok, value|error}, a text answer as the
  // object {ok: true, value[, kept]} (see script_answer.h); a failure rejects with
  // the error text itself (a plain string), never an Error object. Every call
  // carries the page key, which no frame's script can read from this closure.
  return "(() => {\n  const pageKey = " + nlohmann::json(std::string(page_key)).dump() + ";" + R"JS(
  if (window.__JOTTIQUE_IPC__) return;
  const MAX_NESTING = )JS" + std::to_string(kMaxMessageNesting) + R"JS(;
  // Beyond this many containers the arguments are posted as they are.
  const MAX_CHECKED = 100000;
  const isContainer = (v) => v !== null && typeof v === 'object' && !(v instanceof ArrayBuffer) && !ArrayBuffer.isView(v);
  // The arguments (the second level of the message) with every container
  // deeper than MAX_NESTING replaced by an empty one, which the program
  // refuses as too deep; the arguments themselves when none is. Every path is
  // followed (a value reached twice may be deep along one path only); a
  // cycle is left to the program, which refuses it.
  function cutTooDeep(args) {
    if (!isContainer(args)) return args;
    const root = { value: args, level: 2, parent: null, name: null };
    const pending = [root];
    const ancestors = new Set();
    const cuts = [];
    let checked = 0;
    while (pending.length > 0) {
      const entry = pending.pop();
      if (entry.leave !== undefined) {
        ancestors.delete(entry.leave);
        continue;
      }
      if (entry.level > MAX_NESTING) {
        cuts.push(entry);
        continue;
      }
      if (++checked > MAX_CHECKED) return args;
      const value = entry.value;
      ancestors.add(value);
      pending.push({ leave: value });
      const names = Array.isArray(value) ? null : Object.keys(value);
      const count = names ? names.length : value.length;
      for (let i = 0; i < count; i++) {
        const name = names ? names[i] : i;
        const child = value[name];
        if (isContainer(child) && !ancestors.has(child)) {
          pending.push({ value: child, level: entry.level + 1, parent: entry, name });
        }
      }
    }
    if (cuts.length === 0) return args;
    const copies = new Map();
    const copyOf = (entry) => {
      let copy = copies.get(entry);
      if (copy === undefined) {
        copy = Array.isArray(entry.value) ? entry.value.slice() : { ...entry.value };
        copies.set(entry, copy);
        if (entry.parent) copyOf(entry.parent)[entry.name] = copy;
      }
      return copy;
    };
    for (const cut of cuts) copyOf(cut.parent)[cut.name] = {};
    return copies.get(root);
  }
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.jottique;
  const callbacks = new Map();
  let nextCallback = 1;
  let nextCall = 1;
  let keptAnswer = null;
  // The last long text answer the program keeps, {name, text}, once; null
  // when there is none.
  function takeKeptAnswer() {
    const kept = keptAnswer;
    keptAnswer = null;
    return kept;
  }
  const text = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));
  function transformCallback(fn, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      if (!channel) return reject('IPC channel unavailable');
      const message = { id: nextCall++, cmd: String(cmd), key: pageKey };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message.raw = Array.from(bytes);
      } else {
        message.args = args === undefined ? {} : cutTooDeep(args);
      }
      let sent;
      try {
        sent = channel.postMessage(message);
      } catch (e) {
        return reject(text(e));
      }
      Promise.resolve(sent).then((reply) => {
        // A text answer comes as the object {ok: true, value}, any other as
        // its JSON text.
        let answer = reply;
        if (typeof reply === 'string') {
          try {
            answer = JSON.parse(reply);
          } catch (e) {
            return reject('invalid answer to ' + message.cmd);
          }
        } else if (reply === null || typeof reply !== 'object') {
          return reject('invalid answer to ' + message.cmd);
        }
        if (answer.ok) {
          // A long text the program keeps for the next save (see takeKeptAnswer).
          if (typeof answer.kept === 'string') keptAnswer = { name: answer.kept, text: answer.value };
          resolve(answer.value);
        } else {
          reject(String(answer.error));
        }
      }, (e) => reject(text(e)));
    });
  }
  function deliver(id, message) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(message);
  }
  Object.defineProperty(window, '__JOTTIQUE_IPC__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, takeKeptAnswer, __deliver: deliver }),
    writable: false,
    configurable: false,
  });
})();
)JS";
}

}  // namespace host::gtk
