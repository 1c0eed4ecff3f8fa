#include "storage/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/utf8.h"
#include "storage/atomic_file.h"
#include "storage/file_descriptor.h"
#include "storage/safety_copy.h"

namespace jottique {
namespace {

std::string too_large_text() {
  return "file is too large (more than " + std::to_string(kMaxReadableFileSize >> 20) + " MiB)";
}

}  // namespace

Outcome<std::string> read_file_bytes(const std::string& path) {
  // Refuse devices before opening them (opening one can have side effects),
  // and check again on the open file in case the path changed in between.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return fail(last_os_error_text());
  if (S_ISDIR(named.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(named.st_mode)) return fail(std::string(kNotRegularFile));

  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return fail(last_os_error_text());

  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(last_os_error_text());
  if (S_ISDIR(info.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotRegularFile));
  if (info.st_size > kMaxReadableFileSize) return fail(too_large_text());
  // A save killed while writing this file in place left its old content.
  if (auto put_back = put_back_interrupted_save(file.get()); !put_back) return fail(put_back.error());
  if (::fstat(file.get(), &info) != 0) return fail(last_os_error_text());

  // Read straight into the text: a document of many megabytes is not copied
  // through a buffer. One byte more than the size, to see the end.
  constexpr std::size_t kStep = 65536;
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file grew while it is read.
      if (bytes.size() > static_cast<std::size_t>(kMaxReadableFileSize)) return fail(too_large_text());
      bytes.resize(bytes.size() + kStep);
    }
    ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
    if (filled > static_cast<std::size_t>(kMaxReadableFileSize)) return fail(too_large_text());
  }
  bytes.resize(filled);
  return bytes;
}

Outcome<std::string> read_text_file(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && !is_valid_utf8(bytes.value())) return fail(std::string(kInvalidUtf8));
  return bytes;
}

}  // namespace jottique
