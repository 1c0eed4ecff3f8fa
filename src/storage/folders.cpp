/*
 * Creates folder chains by recursive mkdir, climbing to the parent only when mkdir reports ENOENT.
 * Derives parents with std::filesystem after dropping trailing slashes, and refuses paths holding
 * a NUL before calling stat.
 */
#include "storage/folders.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "common/os_error.h"
#include "common/paths.h"

namespace jottique {
namespace {

// Makes the missing folders of a path, its parents first.
Outcome<void> make_folders(const std::string& path, mode_t mode) {
  if (path.empty() || is_folder(path)) return {};
  if (::mkdir(path.c_str(), mode) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_folder(path);
    // "/" is its own parent and "x" has none, so neither can be climbed further.
    if (parent.empty() || parent == path) return fail(os_error_text(error));
    OUTCOME_CHECK(make_folders(parent, mode));
    if (::mkdir(path.c_str(), mode) == 0) return {};
    error = errno;
  }
  // EEXIST can come from a folder that another process made meanwhile, which is success; a file
  // standing there is reported as ENOTDIR instead.
  if (error == EEXIST && is_folder(path)) return {};
  return fail(os_error_text(error == EEXIST ? ENOTDIR : error));
}

}  // namespace

Outcome<void> create_folder_tree(const std::string& path, mode_t mode) { return make_folders(path, mode); }

std::string parent_folder(const std::string& path) {
  // "a/b/" names b, so its parent is a (not the folder b itself).
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  return std::filesystem::path(named).parent_path().string();
}

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool path_exists(const std::string& path) {
  if (holds_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace jottique
