#pragma once
// Scripts the host injects at document start into the main frame, after the
// backend's transport binding (window.__JOTTIQUE_IPC__) and before any page
// script; and the script that delivers an event to the page.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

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
