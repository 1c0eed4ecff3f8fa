#include "storage/app_folder.h"

#include <cstdlib>

#include "storage/folders.h"

namespace jottique {
namespace {

// Relative values are ignored, as the XDG base-directory rules require.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

Outcome<std::string> resolve_config_dir(const host::AppHandle& app) {
  std::string base;
  if (const char* config_home = absolute_env("XDG_CONFIG_HOME")) {
    base = config_home;
  } else if (const char* home = absolute_env("HOME")) {
    base = std::string(home) + "/.config";
  } else {
    return fail("Failed to resolve config dir: unknown path");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + app.identifier;
}

Outcome<std::string> ensure_config_dir(const host::AppHandle& app) {
  auto folder = resolve_config_dir(app);
  if (!folder) return folder;
  // 0700: the folder holds the key store and the machine secret.
  auto created = create_folder_tree(folder.value(), 0700);
  if (!created) return fail("Failed to create config dir: " + created.error());
  return folder;
}

std::string file_in_folder(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace jottique
