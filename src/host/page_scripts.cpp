/*
 * Builds the scripts the host runs in the page. One is a fixed read-only marker saying why the
 * page was loaded again. One is a mouse handler for marked drag regions. The last is a one-off
 * call that hands an event to the page through the transport binding window.__JOTTIQUE_IPC__.
 */
#include "host/page_scripts.h"

#include <string>

namespace host {

std::string page_reload_script(PageReload reason) {
  const char* name = reason == PageReload::engine_stopped ? "engine-stopped" : "engine-stopped-again";
  // The property is neither writable nor configurable, so later page scripts can neither overwrite
  // nor delete the marker.
  return std::string("Object.defineProperty(window, '__JOTTIQUE_PAGE_RELOAD__', { value: '") + name +
         "', writable: false, configurable: false });";
}

const char* drag_region_script() {
  return R"JS(
(() => {
  const ipc = window.__JOTTIQUE_IPC__;
  if (!ipc) return;
  const interactive = 'a, button, input, select, textarea, [contenteditable=""], [contenteditable="true"]';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-jottique-drag-region]');
    if (!region) return;
    const control = event.target.closest(interactive);
    if (control && region.contains(control)) return;
    event.preventDefault();
    const cmd = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    ipc.invoke(cmd).catch(() => {});
  });
})();
)JS";
}

std::string event_delivery_script(std::uint64_t callback_id, const std::string& event, std::uint64_t event_id,
                                  const nlohmann::json& payload) {
  nlohmann::json message = {{"event", event}, {"id", event_id}, {"payload", payload}};
  // The dump is compact and does not escape to ASCII, and invalid UTF-8 in a string becomes U+FFFD
  // instead of throwing. The leading check makes the call do nothing when the binding is absent.
  return "window.__JOTTIQUE_IPC__ && window.__JOTTIQUE_IPC__.__deliver(" + std::to_string(callback_id) + ", " +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace host
