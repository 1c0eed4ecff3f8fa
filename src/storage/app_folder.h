#pragma once
// The per-user application folder: $XDG_CONFIG_HOME/<identifier>, else
// ~/.config/<identifier>, for the program the identifier names. The
// document-history getters resolve it without creating it; writers, and the
// AI settings' readers (the first of which makes the machine secret), create
// it (mode 0700). Every file of the folder (document history, AI settings,
// key store, machine secret) is found through here.
//
// The folder holds secrets, so it is its owner's alone, as ssh keeps its key
// folder: both resolvers narrow an existing folder of the user's that others
// may enter to 0700, and refuse one of another user or one that cannot be
// narrowed, before anything is read from it or written to it.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/outcome.h"

namespace jottique {

// Every file the program writes into the folder.
inline constexpr mode_t kPrivateFileMode = 0600;

// Error: "Failed to resolve config dir: unknown path" when neither
// XDG_CONFIG_HOME nor HOME gives an absolute folder; "Failed to secure config
// dir: " and the reason when the folder exists and is not private.
Outcome<std::string> resolve_config_dir(std::string_view identifier);

// Resolves and creates it (and its missing parents, mode 0700); error prefix
// "Failed to create config dir: " with the OS cause, and the errors of
// resolve_config_dir.
Outcome<std::string> ensure_config_dir(std::string_view identifier);

// The path of the file `name` inside `folder`.
std::string file_in_folder(const std::string& folder, std::string_view name);

// The same for a file the program reads or writes, when the entry is absent
// or the user's own. An entry another user made (a link or a file planted
// while the folder was open to others) is refused with the cause
// "<path> belongs to another user (uid N)", without a prefix. Links the user
// made are followed as usual.
Outcome<std::string> private_file_in_folder(const std::string& folder, std::string_view name);

}  // namespace jottique
