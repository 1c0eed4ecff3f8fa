/*
 * Hands the AI files' folder lookup to the shared application folder, and joins a file name onto a
 * folder path.
 */
#include "commands/ai/config_dir.h"

#include "storage/app_folder.h"

namespace jottique::ai {

Outcome<std::string> ensure_config_dir(const host::AppHandle& app) { return ensure_app_folder(app); }

std::string join_path(const std::string& folder, const std::string& name) {
  // A folder that already ends in a slash gets no second one; an empty folder yields "/name".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace jottique::ai
