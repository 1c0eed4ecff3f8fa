#pragma once
// Scripts the host injects at document start into the main frame, before any
// page script: the IPC binding and the drag-strip handler.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace host {

// Name of the script-message channel the binding posts to.
inline constexpr const char* kMessageChannel = "jottique";

// window.__JOTTIQUE_IPC__: invoke, transformCallback, unregisterCallback.
const char* ipc_binding_script();

// Presses on elements carrying data-jottique-drag-region move the window; a
// double press toggles maximised.
const char* drag_region_script();

// Calls the page callback with {event, id, payload}.
std::string event_delivery_script(std::uint64_t callback_id, const std::string& event, std::uint64_t event_id,
                                  const nlohmann::json& payload);

}  // namespace host
