#pragma once
// The program's menu bar as plain data: submenus, item ids, labels, kinds and
// accelerators. The host backend turns it into real menus.

#include "host/menu_model.h"

namespace jottique {

// The five submenus, in order: "Jottique", "File", "Edit", "View", "Help".
host::MenuBar app_menu_bar();

}  // namespace jottique
