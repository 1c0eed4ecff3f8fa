#include "storage/app_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "storage/folders.h"
#include "storage/private_folder.h"

namespace jottique {
namespace {

Outcome<std::string> config_dir_path(std::string_view identifier) {
  std::string folder = per_user_folder("XDG_CONFIG_HOME", ".config", identifier);
  if (folder.empty()) return fail("Failed to resolve config dir: unknown path");
  return folder;
}

// Others could plant links in a folder they may enter, or read the secrets
// in it.
Outcome<void> keep_config_dir_private(const std::string& folder) {
  auto kept = keep_folder_private(folder);
  if (!kept) return fail("Failed to secure config dir: " + kept.error());
  return {};
}

}  // namespace

Outcome<std::string> resolve_config_dir(std::string_view identifier) {
  auto folder = config_dir_path(identifier);
  if (!folder) return folder;
  OUTCOME_CHECK(keep_config_dir_private(folder.value()));
  return folder;
}

Outcome<std::string> ensure_config_dir(std::string_view identifier) {
  auto folder = config_dir_path(identifier);
  if (!folder) return folder;
  // 0700: the folder holds the key store and the machine secret.
  auto created = create_folder_tree(folder.value(), 0700);
  if (!created) return fail("Failed to create config dir: " + created.error());
  // An existing folder keeps the mode it had: check it as the getters do.
  OUTCOME_CHECK(keep_config_dir_private(folder.value()));
  return folder;
}

std::string file_in_folder(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

Outcome<std::string> private_file_in_folder(const std::string& folder, std::string_view name) {
  std::string path = file_in_folder(folder, name);
  // lstat: a link belongs to whoever made it, wherever it points.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
    return fail(belongs_to_another_user(path, info.st_uid));
  }
  return path;
}

}  // namespace jottique
