#include "storage/file_descriptor.h"

#include <cerrno>

namespace jottique {

int read_whole(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return 0;
    out.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

}  // namespace jottique
