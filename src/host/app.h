#pragma once
// What the running application offers the program's own native code (the
// setup hook and the menu-event handler), independent of the GUI toolkit.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "host/invocation.h"
#include "host/menu_model.h"

namespace host {

class App {
 public:
  virtual ~App() = default;

  virtual const AppHandle& handle() const = 0;

  // Sends a named event to every page listener of that name. Returns false
  // when it could not be delivered (no page yet); callers may ignore it.
  virtual bool emit(const std::string& event, const nlohmann::json& payload) = 0;

  // Opens an address with the desktop's default handler; false on failure.
  virtual bool open_url(const std::string& url) = 0;

  // Builds the menu bar and sets it as the application menu (shown on the
  // main window). Fails with the toolkit's message; nothing is set then.
  virtual jottique::Outcome<void> set_menu(const MenuBar& bar) = 0;

  // The one handler for choices of custom and check items (by id). Check
  // marks are flipped by the host before the handler is called.
  virtual void on_menu_event(std::function<void(const std::string& id)> handler) = 0;
};

// Runs once on the main thread after the main window exists; an error ends
// start-up with "Failed to setup app: " and the error's text.
using SetupHook = std::function<jottique::Outcome<void>(App&)>;

}  // namespace host
