#pragma once
// The user's note documents, as opaque UTF-8 text: read whole, written whole.
// A path holding a NUL is refused before any system call, under the
// command's own prefix.

#include <string>

#include "common/outcome.h"

namespace jottique {

// The file's text exactly as stored (byte-order mark, CRLF and trailing
// blanks kept). Error prefix "Failed to read file: ".
Outcome<std::string> open_document(const std::string& path);

// Creates missing folders ("Failed to create directory: "), then replaces the
// file with content ("Failed to write file: "); a failed write leaves the old
// file whole.
Outcome<void> save_document(const std::string& path, const std::string& content);

}  // namespace jottique
