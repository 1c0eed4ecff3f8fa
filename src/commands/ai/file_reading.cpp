/*
 * Reads a file whole through POSIX calls, 16 KiB at a time, until read returns zero at the end of
 * the file.
 */
#include "commands/ai/file_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/os_error.h"

namespace jottique::ai {

Outcome<std::string> read_whole_file(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of child processes started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      // An interrupted read is retried. Any other error keeps errno before close can change it,
      // closes the descriptor and returns that error's text.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return content;
}

}  // namespace jottique::ai
