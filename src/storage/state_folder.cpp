#include "storage/state_folder.h"

#include <cstdlib>

#include "storage/folders.h"

namespace jottique {
namespace {

// The application identifier, which also names the config folder.
constexpr const char* kFolderName = "com.torvek.jottique";

// Relative values are ignored, as the XDG base-directory rules require.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

Outcome<std::string> resolve_state_dir() {
  std::string base;
  if (const char* state_home = absolute_env("XDG_STATE_HOME")) {
    base = state_home;
  } else if (const char* home = absolute_env("HOME")) {
    base = std::string(home) + "/.local/state";
  } else {
    return fail("unknown state folder");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + kFolderName;
}

Outcome<std::string> ensure_state_dir() {
  auto folder = resolve_state_dir();
  if (!folder) return folder;
  auto created = create_folder_tree(folder.value(), 0700);
  if (!created) return fail(created.error());
  return folder;
}

}  // namespace jottique
