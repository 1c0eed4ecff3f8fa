#pragma once
// Reading a whole file, as UTF-8 text or as bytes, without ever blocking on
// something that is not a regular file (a FIFO with no writer, a terminal,
// a device).

#include <string>
#include <sys/types.h>

#include "common/outcome.h"

namespace jottique {

// Larger than any note document or file of the application folder gets. A
// larger file is refused unread: it would only exhaust memory and block the
// window while it is read, checked and handed to the page.
inline constexpr off_t kMaxReadableFileSize = off_t{256} << 20;

// The error is the cause without a prefix: the OS text ("No such file or
// directory (os error 2)", "Is a directory (os error 21)"), "not a regular
// file", "file is too large (more than <the limit in MiB> MiB)", or "stream
// did not contain valid UTF-8".
Outcome<std::string> read_text_file(const std::string& path);

// The same without the UTF-8 check, for files of raw bytes (a secret).
Outcome<std::string> read_file_bytes(const std::string& path);

}  // namespace jottique
