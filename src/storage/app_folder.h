#pragma once
// The per-user application folder: $XDG_CONFIG_HOME/<identifier>, else
// ~/.config/<identifier>. Getters resolve it without creating it; writers
// create it (mode 0700) before writing. Every file of the folder (document
// history, AI settings, key store, machine secret) is found through here.

#include <string>
#include <string_view>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

// Error: "Failed to resolve config dir: unknown path" when neither
// XDG_CONFIG_HOME nor HOME gives an absolute folder.
Outcome<std::string> resolve_config_dir(const host::AppHandle& app);

// Resolves and creates it (and its missing parents, mode 0700); error prefix
// "Failed to create config dir: " with the OS cause.
Outcome<std::string> ensure_config_dir(const host::AppHandle& app);

// The path of the file `name` inside `folder`.
std::string file_in_folder(const std::string& folder, std::string_view name);

// Earlier names of the two resolvers, kept for existing callers.
inline Outcome<std::string> resolve_app_folder(const host::AppHandle& app) { return resolve_config_dir(app); }
inline Outcome<std::string> ensure_app_folder(const host::AppHandle& app) { return ensure_config_dir(app); }

}  // namespace jottique
