#include "commands/ai/config_dir.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include "common/os_error.h"
#include "storage/app_folder.h"

namespace jottique::ai {
namespace {

// mkdir -p with mode 0700 for the folders it creates. An existing folder is
// no failure; anything else standing in the way is.
Outcome<void> create_folder_tree(const std::string& path) {
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string prefix = path.substr(0, pos);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return fail(os_error_text(error));
  }
  return {};
}

}  // namespace

Outcome<std::string> ensure_config_dir(const host::AppHandle& app) {
  Outcome<std::string> folder = resolve_app_folder(app);
  if (!folder) return fail(folder.error());  // already "Failed to resolve config dir: ..."
  Outcome<void> created = create_folder_tree(folder.value());
  if (!created) return fail("Failed to create config dir: " + created.error());
  return folder;
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace jottique::ai
