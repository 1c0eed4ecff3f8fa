#pragma once
// The program's per-user state folder: $XDG_STATE_HOME/com.torvek.jottique,
// else ~/.local/state/com.torvek.jottique, private (0700). It holds only
// what the file writer needs to finish or undo a save that was killed
// half-way: copies of files being written in place and records of its
// named temporary files. Nothing in it is a setting.

#include <string>

#include "common/outcome.h"

namespace jottique {

// Resolves the folder without creating it. Error: "unknown state folder"
// when neither XDG_STATE_HOME nor HOME gives an absolute folder; the causes
// of keep_folder_private when it exists and is not private.
Outcome<std::string> resolve_state_dir();

// Resolves and creates it (and its missing parents, mode 0700); the error
// is the OS cause.
Outcome<std::string> ensure_state_dir();

}  // namespace jottique
