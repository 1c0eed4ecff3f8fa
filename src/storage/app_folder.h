#pragma once
// The per-user application folder: $XDG_CONFIG_HOME/<identifier>, else
// ~/.config/<identifier>. Getters resolve it without creating it; writers
// create it (mode 0700) before writing.

#include <string>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

// Error: "Failed to resolve config dir: unknown path" when neither
// XDG_CONFIG_HOME nor HOME gives an absolute folder.
Outcome<std::string> resolve_app_folder(const host::AppHandle& app);

// Resolves and creates it (and its missing parents, mode 0700); error prefix
// "Failed to create config dir: " with the OS cause.
Outcome<std::string> ensure_app_folder(const host::AppHandle& app);

}  // namespace jottique
