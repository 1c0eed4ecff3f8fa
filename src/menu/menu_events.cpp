/*
 * Maps a chosen menu item id to what it triggers. A linear scan of a fixed table turns seven ids
 * into a named page event with a short text payload. open-repo opens the repository address, and
 * any other id is only logged at debug level. The outlets hold the emitter, opener and logger, so
 * the mapping can run without a running application; the App overload fills them from the
 * application.
 */
#include "menu/menu_events.h"

#include <array>
#include <string_view>

#include "common/logging.h"
#include "host/app.h"
#include "common/app_facts.h"

namespace jottique {
namespace {

struct PageEvent {
  std::string_view item_id;
  std::string_view event;
  std::string_view payload;
};

// Item ids are compared whole and case-sensitively: they are a contract
// with the menu bar, not user input.
constexpr std::array<PageEvent, 7> kPageEvents{{
    {"file-new", "file-new", "new"},
    {"file-open", "file-open-request", "open"},
    {"file-save", "file-save-request", "save"},
    {"file-save-as", "file-save-as-request", "save-as"},
    {"settings", "show-settings", "settings"},
    {"toggle-dark-mode", "dark-mode-toggle", "toggle"},
    {"toggle-sidebar", "toggle-sidebar", "sidebar"},
}};

constexpr std::string_view kOpenRepositoryId = "open-repo";

// Lines carry this file as their source; the logger skips formatting a line
// whose level it does not admit.
template <class... Args>
void log_line(spdlog::logger* logger, spdlog::level::level_enum level, int line,
              spdlog::format_string_t<Args...> format, Args&&... args) {
  if (logger == nullptr) return;
  // The caller's line goes into the source location under a fixed function name, so each log line
  // points at its own call site.
  logger->log(spdlog::source_loc{__FILE__, line, "handle_menu_event"}, level, format,
              std::forward<Args>(args)...);
}

}  // namespace

std::shared_ptr<spdlog::logger> menu_logger() { return module_logger("app_lib::menu"); }

void handle_menu_event(const std::string& id, const MenuEventOutlets& outlets) {
  spdlog::logger* logger = outlets.logger.get();
  log_line(logger, spdlog::level::info, __LINE__, "Menu event fired: {}", id);

  for (const PageEvent& mapped : kPageEvents) {
    if (id != mapped.item_id) continue;
    log_line(logger, spdlog::level::info, __LINE__, "Emitting {} event", mapped.event);
    // The payload is a JSON string, so file-open gives the event file-open-request with payload
    // "open". A missing emitter drops the event but still ends the search.
    if (outlets.emit) outlets.emit(std::string(mapped.event), nlohmann::json(std::string(mapped.payload)));
    return;
  }

  if (id == kOpenRepositoryId) {
    if (outlets.open_url) outlets.open_url(std::string(kRepositoryUrl));
    return;
  }

  log_line(logger, spdlog::level::debug, __LINE__, "Unhandled menu event: {}", id);
}

void handle_menu_event(host::App& app, const std::string& id) {
  MenuEventOutlets outlets{
      [&app](const std::string& event, const nlohmann::json& payload) { app.emit(event, payload); },
      [&app](const std::string& url) { app.open_url(url); },
      menu_logger(),
  };
  handle_menu_event(id, outlets);
}

}  // namespace jottique
