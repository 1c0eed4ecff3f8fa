#pragma once
// Turns the choice of a menu item into one named event for the page, or opens
// the project's repository page for the Help item. Knows no GUI toolkit: it
// works over an emitter, an opener and a logger.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

namespace host {
class App;
}

namespace jottique {

struct MenuEventOutlets {
  // Sends a page event to every listener; its result is of no interest here.
  std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
  // Opens an address with the desktop's default handler; its result is ignored.
  std::function<void(const std::string& url)> open_url;
  std::shared_ptr<spdlog::logger> logger;
};

// The logger of this module, "app_lib::menu".
std::shared_ptr<spdlog::logger> menu_logger();

void handle_menu_event(const std::string& id, const MenuEventOutlets& outlets);

// The same, sending through the running application.
void handle_menu_event(host::App& app, const std::string& id);

}  // namespace jottique
