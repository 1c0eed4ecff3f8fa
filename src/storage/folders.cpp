#include "storage/folders.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "common/os_error.h"
#include "common/paths.h"

namespace jottique {
namespace {

// Returns 0 or the errno of the first folder that could not be made.
int make_folders(const std::string& path, mode_t mode) {
  if (path.empty() || is_folder(path)) return 0;
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_folder(path);
    if (parent.empty() || parent == path) return error;
    if (int parent_error = make_folders(parent, mode)) return parent_error;
    if (::mkdir(path.c_str(), mode) == 0) return 0;
    error = errno;
  }
  if (error == EEXIST) return is_folder(path) ? 0 : ENOTDIR;
  return error;
}

}  // namespace

Outcome<void> create_folder_tree(const std::string& path, mode_t mode) {
  if (int error = make_folders(path, mode)) return fail(os_error_text(error));
  return {};
}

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
