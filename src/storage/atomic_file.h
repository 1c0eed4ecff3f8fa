#pragma once
// Replaces a file's content atomically: a temporary file in the same folder,
// flushed to disk, renamed over the target. On any failure the old file stays
// whole and no temporary file is left behind. A symbolic link has its target
// replaced, not the link itself.
//
// Modes: a new file gets new_file_mode (less the umask). An existing file
// keeps its mode, except that a private new_file_mode (no group or other
// bits, such as 0600 for secrets) takes those bits away from it as well, so
// a secret never stays readable by others.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/outcome.h"

namespace jottique {

// The cause given for a path that names something other than a regular file
// (a FIFO, a device), which is neither read nor replaced.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// On failure, the error is the OS cause ("Permission denied (os error 13)"),
// without a prefix: callers add their own.
Outcome<void> write_file_atomically(const std::string& path, std::string_view content,
                                    mode_t new_file_mode = 0644);

}  // namespace jottique
