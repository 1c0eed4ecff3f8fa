#pragma once
// Folder helpers shared by the commands that write files.

#include <string>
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

// True when the system can report the attributes of whatever path names.
bool path_exists(const std::string& path);

}  // namespace jottique
