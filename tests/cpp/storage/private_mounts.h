#pragma once
// Runs a test step in a forked child with a mount namespace of its own, so
// the mounts it makes (a bind mount over a file, a fresh tmpfs standing for
// another drive) never reach the machine and vanish with it. As root, which
// CI is, that is all; an ordinary user gets a user namespace too, in which
// it is root.

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "child_step.h"

namespace scratch {

namespace detail {

inline bool write_setting(const char* path, const std::string& value) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  ::close(fd);
  return written;
}

}  // namespace detail

inline std::string with_private_mounts(const std::function<std::string()>& step) {
  return in_child(
      [] {
        if (::geteuid() != 0) {
          const std::string uid = std::to_string(::geteuid());
          const std::string gid = std::to_string(::getegid());
          if (::unshare(CLONE_NEWUSER) != 0 || !detail::write_setting("/proc/self/setgroups", "deny") ||
              !detail::write_setting("/proc/self/uid_map", "0 " + uid + " 1") ||
              !detail::write_setting("/proc/self/gid_map", "0 " + gid + " 1")) {
            return false;
          }
        }
        return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
      },
      step);
}

}  // namespace scratch
