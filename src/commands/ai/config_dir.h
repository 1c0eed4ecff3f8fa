#pragma once
// The application folder as every AI file finds it: resolved, then created
// with its missing parents (mode 0700, since it holds secrets).

#include <string>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique::ai {

// Errors: "Failed to resolve config dir: unknown path",
// "Failed to create config dir: " + OS cause.
Outcome<std::string> ensure_config_dir(const host::AppHandle& app);

// path + "/" + name.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace jottique::ai
