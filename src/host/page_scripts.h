#pragma once
// Scripts the host injects at document start into the main frame, before any
// page script: the IPC binding and the drag-strip handler.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// Name of the script-message channel the binding posts to.
inline constexpr const char* kMessageChannel = "jottique";

// window.__JOTTIQUE_IPC__: invoke, transformCallback, unregisterCallback.
// Each call carries page_key, by which the host tells the main frame's calls
// from those of any frame (every frame can post to the channel).
std::string ipc_binding_script(std::string_view page_key);

// Presses on elements carrying data-jottique-drag-region move the window; a
// double press toggles maximised.
const char* drag_region_script();

// Calls the page callback with {event, id, payload}.
std::string event_delivery_script(std::uint64_t callback_id, const std::string& event, std::uint64_t event_id,
                                  const nlohmann::json& payload);

}  // namespace host
