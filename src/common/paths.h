#pragma once
// What a path names, for the storage commands and the file dialogs alike.

#include <string>

namespace jottique {

// True when path names a folder, or a link to one.
bool is_folder(const std::string& path);

}  // namespace jottique
