#pragma once
// Reading a whole file, as UTF-8 text or as bytes, without ever blocking on
// something that is not a regular file (a FIFO with no writer, a terminal,
// a device).

#include <string>

#include "common/outcome.h"

namespace jottique {

// The error is the cause without a prefix: the OS text ("No such file or
// directory (os error 2)", "Is a directory (os error 21)"), "not a regular
// file", or "stream did not contain valid UTF-8".
Outcome<std::string> read_text_file(const std::string& path);

// The same without the UTF-8 check, for files of raw bytes (a secret).
Outcome<std::string> read_file_bytes(const std::string& path);

}  // namespace jottique
