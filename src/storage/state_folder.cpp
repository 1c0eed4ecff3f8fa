#include "storage/state_folder.h"

#include "storage/folders.h"
#include "storage/private_folder.h"

namespace jottique {
namespace {

// The application identifier, which also names the config folder.
constexpr const char* kFolderName = "com.torvek.jottique";

}  // namespace

Outcome<std::string> resolve_state_dir() {
  std::string folder = per_user_folder("XDG_STATE_HOME", ".local/state", kFolderName);
  if (folder.empty()) return fail("unknown state folder");
  // It holds copies of documents: nobody else may read them or plant links.
  OUTCOME_CHECK(keep_folder_private(folder));
  return folder;
}

Outcome<std::string> ensure_state_dir() {
  auto folder = resolve_state_dir();
  if (!folder) return folder;
  OUTCOME_CHECK(create_folder_tree(folder.value(), 0700));
  return folder;
}

}  // namespace jottique
