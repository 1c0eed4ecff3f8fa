/*
 * Reads a whole file with pread from offset zero, so the descriptor's own offset is neither used
 * nor moved. Writes a whole buffer through write(2) or an injected call. Both retry after EINTR
 * and fail with the OS error text.
 */
#include "storage/file_descriptor.h"

#include <cerrno>

#include "common/os_error.h"

namespace jottique {

Outcome<std::string> read_whole(int fd) {
  std::string out;
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (count == 0) return out;
    out.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

Outcome<void> write_all(int fd, std::string_view content, const WriteCall& write_some) {
  while (!content.empty()) {
    const ssize_t written =
        write_some ? write_some(fd, content.data(), content.size()) : ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    // Without this check, a call that keeps taking nothing would loop forever.
    if (written == 0) return fail(os_error_text(EIO));
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace jottique
