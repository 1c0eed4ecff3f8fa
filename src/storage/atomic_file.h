#pragma once
// Replaces a file's content so that a failed or killed save leaves it old or
// new, never cut, and keeps what the file is: its owner, group, mode, other
// hard links, extended attributes (ACLs included) and inode flags. A
// symbolic link has its target written, not the link itself, and only where
// the kernel would follow it for this user: a link someone else planted in a
// shared sticky folder (fs.protected_symlinks) is refused.
//
// Two routes, chosen per save:
// - by rename, when a new file can carry all of that (a new file, or one
//   with a single link that we own, or root, in a folder we may write): the
//   content goes into an unnamed temporary file in the same folder (a named
//   one, recorded as ours, where the file system has no unnamed ones), which
//   gets the old file's owner, mode, attributes and flags, is flushed and
//   renamed over the file;
// - in place otherwise (a shared folder we may not write, a second hard link,
//   another user's file we may write, attributes or flags a new file cannot
//   take, a file mounted over the name): the old content is first kept as a
//   safety copy in the program's state folder (see safety_copy.h), then the
//   file is written, flushed and the copy removed. If that write fails, the
//   old content is put back at once.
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
