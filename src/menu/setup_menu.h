#pragma once
// The setup hook's menu part: sets the program's menu bar as the application
// menu and registers the one menu-event handler.

#include "common/outcome.h"
#include "host/app.h"

namespace jottique {

// The first failure is returned as it stands; nothing is registered then.
Outcome<void> setup_menu(host::App& app);

}  // namespace jottique
