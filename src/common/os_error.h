#pragma once
// The cause of a failed file operation as the page sees it: the system's
// description followed by " (os error N)".

#include <string>

namespace jottique {

std::string os_error_text(int error_number);

// os_error_text(errno), read at the call.
std::string last_os_error_text();

}  // namespace jottique
