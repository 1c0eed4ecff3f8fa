#pragma once
// A seam for fault tests: replaces the write(2) call that
// write_file_atomically makes, so a test can fail a write half-way.

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace jottique::testing {

using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// An empty function restores the real write(2). Not thread-safe: tests only.
void set_atomic_write_call(WriteCall call);

}  // namespace jottique::testing
