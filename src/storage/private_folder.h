#pragma once
// The program's per-user folders (settings, save state) hold secrets and
// copies of documents, so each is its owner's alone, as ssh keeps its key
// folder: one that others may enter is narrowed to 0700, and one of another
// user, or one that cannot be narrowed, is refused before anything is read
// from it or written to it.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/outcome.h"

namespace jottique {

// $<variable>/<name>, else $HOME/<under_home>/<name>; relative values are
// ignored, as the XDG base-directory rules require. "" when neither gives
// an absolute folder.
std::string per_user_folder(const char* variable, std::string_view under_home, std::string_view name);

// Narrows folder to 0700 where others may enter it. A missing folder, or
// something that is no folder, is left to the caller, which meets the
// problem when it creates or reads. The error is the cause without a prefix:
// "<folder> belongs to another user (uid N)" or "<folder> is open to other
// users (mode 0777) and cannot be made private: <cause>".
Outcome<void> keep_folder_private(const std::string& folder);

// The cause given for an entry that another user made.
std::string belongs_to_another_user(const std::string& path, uid_t owner);

}  // namespace jottique
