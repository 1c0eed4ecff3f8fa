#include "menu/setup_menu.h"

#include "menu/menu_bar.h"
#include "menu/menu_events.h"

namespace jottique {

Outcome<void> setup_menu(host::App& app) {
  if (Outcome<void> set = app.set_menu(app_menu_bar()); !set) return set;
  // The application outlives its menu handler, so holding it by reference is safe.
  app.on_menu_event([&app](const std::string& id) { handle_menu_event(app, id); });
  return {};
}

}  // namespace jottique
