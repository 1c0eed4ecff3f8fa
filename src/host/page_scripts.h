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

// How deep containers may nest in one message, the message itself being the
// first level. Deeper arguments are refused, each with its argument error: the
// engine ends the page's process on a message nested some ten thousand levels
// deep, and never answers a deeper one, so the binding cuts them before
// posting and the program refuses what was cut.
inline constexpr int kMaxMessageNesting = 1000;

// window.__JOTTIQUE_IPC__: invoke, transformCallback, unregisterCallback.
// Each call carries page_key, by which the host tells the main frame's calls
// from those of any frame (every frame can post to the channel).
std::string ipc_binding_script(std::string_view page_key);

// Why the program loaded its page again after the engine's page process
// ended: the page then says so, and restores the last document only after a
// first such end (a document that ends the process would otherwise do so for
// ever).
enum class PageReload { engine_stopped, engine_stopped_again };

// Sets window.__JOTTIQUE_PAGE_RELOAD__ ("engine-stopped" or
// "engine-stopped-again") for the page's start-up to read.
std::string page_reload_script(PageReload reason);

// Presses on elements carrying data-jottique-drag-region move the window; a
// double press toggles maximised.
const char* drag_region_script();

// Calls the page callback with {event, id, payload}.
std::string event_delivery_script(std::uint64_t callback_id, const std::string& event, std::uint64_t event_id,
                                  const nlohmann::json& payload);

}  // namespace host
