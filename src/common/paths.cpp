/*
 * Asks the system with stat, which follows links; a path that cannot be examined counts as not a
 * folder.
 */
#include "common/paths.h"

#include <sys/stat.h>

namespace jottique {

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace jottique
