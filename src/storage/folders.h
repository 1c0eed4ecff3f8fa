#pragma once
// Path and folder helpers shared by the commands that read and write files.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/outcome.h"

namespace jottique {

// Creates path and every missing folder above it; folders that exist are left
// as they are. The error is the OS cause without a prefix ("Not a directory
// (os error 20)" when a file stands where a folder is needed).
Outcome<void> create_folder_tree(const std::string& path, mode_t mode = 0777);

// The path without its last component ("" for a bare file name); trailing
// separators are not a component: the parent of "a/b/" is "a".
std::string parent_folder(const std::string& path);

// The cause given for a path holding U+0000. The system calls end a path at
// its first NUL, so "a.json\0.bak" would reach them as "a.json".
inline constexpr std::string_view kNulInPath = "path contains a NUL character";

bool holds_nul(std::string_view path);

// True when the system can report the attributes of whatever path names; a
// path holding a NUL names nothing.
bool path_exists(const std::string& path);

}  // namespace jottique
