#pragma once
// The safety copy of a file that is written in place (when replacing it by
// a new file would lose its owner, its other hard links or its attributes,
// or when its folder is not writable). Before the first byte of the file
// changes, its old content is kept in the state folder, in one file that
// also names the file it belongs to (real path and inode), flushed to disk
// and renamed into place whole; once the new content is on disk, the copy is
// removed. A save killed in between leaves the copy behind, and whoever next
// reads or writes the file puts the old content back first: the file is old
// or new, never cut.
//
// A writer holds an exclusive flock on the file for the whole write; putting
// back takes the same lock, so it waits for a live writer instead of undoing
// its work.

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

#include "common/outcome.h"

namespace jottique {

class SafetyCopy {
 public:
  // Keeps old_content of the file at real_path (a path without links, as
  // realpath gives it; `file` its status). On failure the file is untouched;
  // the error names the state folder and the OS cause.
  static Outcome<SafetyCopy> keep(const std::string& real_path, const struct stat& file,
                                  std::string_view old_content);

  // Removes the copy once the new content is flushed. On failure the copy
  // may stay, and the next read puts the old content back.
  Outcome<void> discard();

 private:
  SafetyCopy(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}
  std::string folder_;
  std::string path_;
};

// Puts back the content of a save of the file at path that was killed
// half-way, if there is one. The error is the OS cause (or a damaged copy),
// and the copy then stays for the next try.
Outcome<void> put_back_interrupted_save(const std::string& path);

// The same for a writer that holds the file open as fd, locked, with
// real_path and status `file`.
Outcome<void> put_back_interrupted_save(int fd, const std::string& real_path, const struct stat& file);

}  // namespace jottique
