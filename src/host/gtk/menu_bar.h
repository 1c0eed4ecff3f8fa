#pragma once
// "CmdOrCtrl+Shift+S" notation -> a GTK key and modifiers.

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace host::gtk {

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// Nothing for an empty or unreadable text.
std::optional<Accelerator> parse_accelerator(const std::string& text);

}  // namespace host::gtk
