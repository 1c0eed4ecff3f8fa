#pragma once
// Whole-file reads for the AI files.

#include <string>

#include "common/outcome.h"

namespace jottique::ai {

// The file's bytes, or the OS cause ("Permission denied (os error 13)").
Outcome<std::string> read_whole_file(const std::string& path);

}  // namespace jottique::ai
