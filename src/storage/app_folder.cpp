#include "storage/app_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/folders.h"

namespace jottique {
namespace {

// Relative values are ignored, as the XDG base-directory rules require.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

Outcome<std::string> config_dir_path(const host::AppHandle& app) {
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

std::string belongs_to_another_user(const std::string& path, uid_t owner) {
  return path + " belongs to another user (uid " + std::to_string(owner) + ")";
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Others could plant links in a folder they may enter, or read the secrets
// in it. A folder that is missing, or is no folder, is left to the caller,
// which meets the problem when it creates or reads.
Outcome<void> keep_folder_private(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  if (info.st_uid != ::geteuid()) {
    return fail("Failed to secure config dir: " + belongs_to_another_user(folder, info.st_uid));
  }
  if ((info.st_mode & 077) == 0) return {};

  const std::string refused =
      "Failed to secure config dir: " + folder + " is open to other users (mode " + mode_text(info.st_mode) +
      ") and cannot be made private: ";
  if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) return fail(refused + last_os_error_text());
  // Some file systems accept the change without keeping it.
  if (::stat(folder.c_str(), &info) != 0) return fail(refused + last_os_error_text());
  if ((info.st_mode & 077) != 0) return fail(refused + "the file system keeps the mode " + mode_text(info.st_mode));
  return {};
}

}  // namespace

Outcome<std::string> resolve_config_dir(const host::AppHandle& app) {
  auto folder = config_dir_path(app);
  if (!folder) return folder;
  auto kept = keep_folder_private(folder.value());
  if (!kept) return fail(kept.error());
  return folder;
}

Outcome<std::string> ensure_config_dir(const host::AppHandle& app) {
  auto folder = config_dir_path(app);
  if (!folder) return folder;
  // 0700: the folder holds the key store and the machine secret.
  auto created = create_folder_tree(folder.value(), 0700);
  if (!created) return fail("Failed to create config dir: " + created.error());
  // An existing folder keeps the mode it had: check it as the getters do.
  auto kept = keep_folder_private(folder.value());
  if (!kept) return fail(kept.error());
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
