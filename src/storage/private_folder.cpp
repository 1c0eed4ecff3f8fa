/*
 * Finds per-user folders from an absolute environment variable or from HOME. Makes an existing
 * folder private: it must belong to the effective user, and its group and other bits are cleared
 * by chmod. The mode is then checked again with stat.
 */
#include "storage/private_folder.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"

namespace jottique {
namespace {

const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string mode_text(mode_t mode) {
  char text[8];
  // Keeps the permission and special bits as four octal digits, e.g. st_mode 040755 gives "0755".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string per_user_folder(const char* variable, std::string_view under_home, std::string_view name) {
  std::string base;
  if (const char* value = absolute_env(variable)) {
    base = value;
  } else if (const char* home = absolute_env("HOME")) {
    base = std::string(home) + "/" + std::string(under_home);
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + std::string(name);
}

std::string belongs_to_another_user(const std::string& path, uid_t owner) {
  return path + " belongs to another user (uid " + std::to_string(owner) + ")";
}

Outcome<void> keep_folder_private(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  if (info.st_uid != ::geteuid()) return fail(belongs_to_another_user(folder, info.st_uid));
  if ((info.st_mode & 077) == 0) return {};

  const std::string refused =
      folder + " is open to other users (mode " + mode_text(info.st_mode) + ") and cannot be made private: ";
  // The mask 07700 keeps the owner's bits and the setuid, setgid and sticky bits, e.g. 0777
  // becomes 0700.
  if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) return fail(refused + last_os_error_text());
  // Some file systems accept the change without keeping it.
  if (::stat(folder.c_str(), &info) != 0) return fail(refused + last_os_error_text());
  if ((info.st_mode & 077) != 0) return fail(refused + "the file system keeps the mode " + mode_text(info.st_mode));
  return {};
}

}  // namespace jottique
