#pragma once
// Fatal start-up errors: one report on standard error, exit code 101.

#include <source_location>
#include <string>

namespace host {

inline constexpr int kFatalExitCode = 101;

// Writes "fatal error in thread '<name>' at <file>:<line>: <message>" and ends
// the process with exit code 101.
[[noreturn]] void fatal_error(const std::string& message,
                              std::source_location where = std::source_location::current());

}  // namespace host
