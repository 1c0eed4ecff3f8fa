#include "storage/file_attributes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace jottique {
namespace {

using SizedCall = std::function<ssize_t(char*, std::size_t)>;

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The flags a file's owner may set, which a replacement must carry; copy on
// write (btrfs) counts too. Append-only and immutable files are never
// replaced.
constexpr int kCarriedFlags = (FS_FL_USER_MODIFIABLE | FS_NOCOW_FL) & ~(FS_APPEND_FL | FS_IMMUTABLE_FL);

// A file system without inode flags has none to keep.
bool flags_unsupported(int error) { return error == ENOTTY || error == EINVAL || unsupported(error); }

// The file's inode flags, 0 where its file system has none; false (errno
// set) when they cannot be read.
bool read_flags(int fd, int& flags) {
  flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 || flags_unsupported(errno);
}

// Calls a size-probing xattr function until the buffer fits the answer,
// which may grow between the calls; false (errno set) on failure.
bool read_sized(const SizedCall& call, std::string& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t needed = call(nullptr, 0);
    if (needed < 0) return false;
    out.resize(static_cast<std::size_t>(needed));
    if (needed == 0) return true;
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// The names a list call gives; a file system without extended attributes
// has none to keep.
bool list_names(const SizedCall& call, std::vector<std::string>& names) {
  std::string list;
  if (!read_sized(call, list)) return unsupported(errno);
  for (std::size_t start = 0; start < list.size();) {
    std::size_t stop = list.find('\0', start);
    if (stop == std::string::npos) stop = list.size();
    if (stop > start) names.emplace_back(list, start, stop - start);
    start = stop + 1;
  }
  return true;
}

}  // namespace

bool copy_extended_attributes(const std::string& from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!list_names([&](char* buffer, std::size_t size) { return ::listxattr(from.c_str(), buffer, size); }, wanted) ||
      !list_names([&](char* buffer, std::size_t size) { return ::flistxattr(to, buffer, size); }, present)) {
    return false;
  }

  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : wanted) {
    std::string value;
    const auto get = [&](char* buffer, std::size_t size) {
      return ::getxattr(from.c_str(), name.c_str(), buffer, size);
    };
    if (!read_sized(get, value)) return false;
    // A label the new file got already (from its folder) needs no right to set.
    std::string current;
    if (std::find(present.begin(), present.end(), name) != present.end() &&
        read_sized([&](char* buffer, std::size_t size) { return ::fgetxattr(to, name.c_str(), buffer, size); },
                   current) &&
        current == value) {
      continue;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool copy_inode_flags(const std::string& from, int to) {
  const int from_fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (from_fd < 0) return false;
  int wanted = 0;
  const bool read = read_flags(from_fd, wanted);
  ::close(from_fd);
  if (!read || (wanted & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) return false;
  wanted &= kCarriedFlags;

  int present = 0;
  if (!read_flags(to, present)) return false;
  if ((present & kCarriedFlags) == wanted) return true;
  // Also takes away what the new file got from its folder.
  int flags = (present & ~kCarriedFlags) | wanted;
  if (::ioctl(to, FS_IOC_SETFLAGS, &flags) != 0) return false;
  return read_flags(to, present) && (present & kCarriedFlags) == wanted;
}

}  // namespace jottique
