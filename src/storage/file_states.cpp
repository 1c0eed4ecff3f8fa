#include "storage/file_states.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

#include "storage/file_descriptor.h"
#include "storage/text_file.h"

namespace jottique {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::optional<FileState> read_file_state(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kMaxReadableFileSize) {
    return std::nullopt;
  }
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(std::size_t{1} << 20);
  off_t total = 0;
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    total += count;
    if (total > kMaxReadableFileSize) return std::nullopt;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) return std::nullopt;
  }
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
  return file_state(info, digest, static_cast<std::size_t>(total));
}

Digest digest_of(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  // Fails only when the library cannot allocate: an all-zero digest then
  // matches no file's, and the next save with changed time stamps is refused.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return Digest{};
  return digest;
}

FileState file_state(const struct stat& file, const Digest& digest, std::size_t size) {
  return FileState{file.st_dev, file.st_ino, file.st_mtim, file.st_ctim, static_cast<off_t>(size), digest};
}

FileComparison compare_with_file(const FileState& last, const std::string& path) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return errno == ENOENT ? FileComparison::gone : FileComparison::changed;
  if (!S_ISREG(now.st_mode)) return FileComparison::changed;
  // The same inode with the same size and both time stamps to the nanosecond
  // holds the same bytes, and is not read: every change of the bytes sets the
  // status-change time (ctime) to the present, and no program can set it
  // back (setting the modification time sets ctime too). Reading and hashing
  // the whole document before every save would add its time to each one.
  // Two changes within one tick of the kernel's file clock may share a
  // ctime, but a change that follows a look at the file (we stat it right
  // after each read and write) gets a finer one on current kernels.
  if (now.st_dev == last.device && now.st_ino == last.inode && now.st_size == last.size &&
      same_time(now.st_mtim, last.modified) && same_time(now.st_ctim, last.changed)) {
    return FileComparison::same;
  }
  // Otherwise the bytes tell a touch, or a sync tool writing the same text
  // again, from a real change.
  if (now.st_size != last.size) return FileComparison::changed;
  const std::optional<FileState> read = read_file_state(path);
  return read && read->digest == last.digest ? FileComparison::same : FileComparison::changed;
}

FileStates& FileStates::of_this_run() {
  static FileStates states;
  return states;
}

void FileStates::remember(const std::string& path, const FileState& state) {
  std::lock_guard lock(mutex_);
  states_[path] = state;
}

std::optional<FileState> FileStates::last(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = states_.find(path);
  if (found == states_.end()) return std::nullopt;
  return found->second;
}

}  // namespace jottique
