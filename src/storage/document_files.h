#pragma once
// The user's note documents, as opaque UTF-8 text: read whole, written whole.
// A path holding a NUL is refused before any system call, under the
// command's own prefix.

#include <string>

#include "common/outcome.h"

namespace jottique {

// What a save may write over (see file_states.h).
enum class Replacing {
  // Only the file as this run last read or wrote it at that path (with its
  // time stamps changed at most), a path this run never read or wrote, or
  // none: a change another program made meanwhile is never written over.
  our_version_only,
  // Whatever is there: the user chose the path in the save dialog, which
  // asked before replacing a file.
  whatever_is_there,
};

// The file's text exactly as stored (byte-order mark, CRLF and trailing
// blanks kept). Error prefix "Failed to read file: ".
Outcome<std::string> open_document(const std::string& path);

// Creates missing folders ("Failed to create directory: "), then replaces the
// file with content ("Failed to write file: "); a failed write leaves the old
// file whole. A text larger than open_document takes is refused unwritten.
Outcome<void> save_document(const std::string& path, const std::string& content,
                            Replacing replacing = Replacing::our_version_only);

}  // namespace jottique
