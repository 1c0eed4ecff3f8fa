#pragma once
// An open file descriptor that closes itself, and reading and writing a
// whole file through one. Errors are the OS cause ("No space left on device
// (os error 28)").

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/outcome.h"

namespace jottique {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's content from its start, whatever the file offset.
Outcome<std::string> read_whole(int fd);

// A write(2); the atomic writer's fault tests put a failing one in.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes all of content at the file offset (again after EINTR; a write that
// takes nothing is EIO) through write_some, or write(2) when it is empty.
Outcome<void> write_all(int fd, std::string_view content, const WriteCall& write_some = {});

}  // namespace jottique
