#pragma once
// Runs a test step as an ordinary user. Root is bound by no file or folder
// permission, and CI runs as root, so a test of permissions runs its step in
// a forked child that first drops to uid and gid 65534 with no supplementary
// groups, as `setpriv --reuid=65534 --regid=65534 --clear-groups` does. The
// set-up (files owned by another user, modes) stays with the parent.
//
// The step returns text (an error, a file's content) that the parent checks.
// When the tests already run as an ordinary user, the step runs in place.
// Whatever the step touches must be reachable by that user: see
// open_to_ordinary_user.

#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "child_step.h"

namespace scratch {

inline constexpr uid_t kOrdinaryUid = 65534;
inline constexpr gid_t kOrdinaryGid = 65534;

inline std::string as_ordinary_user(const std::function<std::string()>& step) {
  if (::geteuid() != 0) return step();
  return in_child(
      [] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(kOrdinaryGid, kOrdinaryGid, kOrdinaryGid) == 0 &&
               ::setresuid(kOrdinaryUid, kOrdinaryUid, kOrdinaryUid) == 0;
      },
      step);
}

// Lets the ordinary user pass through folder (and list it), as a test's
// scratch folder is root's own and private when the tests run as root.
inline void open_to_ordinary_user(const std::string& folder) {
  if (::geteuid() == 0) ::chmod(folder.c_str(), 0755);
}

// Makes path the ordinary user's own, as the files of that user's documents
// are; nothing changes when the tests run as an ordinary user already.
inline void give_to_ordinary_user(const std::string& path) {
  if (::geteuid() == 0) {
    [[maybe_unused]] int ignored = ::lchown(path.c_str(), kOrdinaryUid, kOrdinaryGid);
  }
}

}  // namespace scratch
