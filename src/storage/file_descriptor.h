#pragma once
// An open file descriptor that closes itself, and reading a whole file
// through one.

#include <string>
#include <unistd.h>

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

// Replaces out with the file's content from its start, whatever the file
// offset; returns 0 or the errno of the failed read.
int read_whole(int fd, std::string& out);

}  // namespace jottique
