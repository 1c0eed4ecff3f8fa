#pragma once
// The safety copy of a file that is written in place (when replacing it by
// a new file would lose its owner, its other hard links or its attributes,
// or when its folder is not writable). Before the first byte of the file
// changes, its old content and the new one are kept in the state folder, in
// one file named after the file's device and inode (so every hard link of
// the file finds it), flushed to disk and renamed into place whole; once the
// new content is on disk, the copy is removed. A save killed in between
// leaves the copy behind, and whoever next reads or writes the file puts the
// old content back first: the file is old or new, never cut.
//
// Only onto the very file it came from, and only while every byte of that
// file is still the old or the new one at its place: a file that another
// program has written since is left as it is, and the copy's old content is
// kept aside in the state folder, which the error then names.
//
// A writer holds an exclusive flock on the file for the whole write; putting
// back takes the same lock, so it waits for a live writer instead of undoing
// its work. Any program that may read the file may lock it, so the wait is
// bounded.

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

#include "common/outcome.h"

namespace jottique {

// The cause given when another program holds a lock on the file for longer
// than a save or a read waits.
inline constexpr std::string_view kLockedByAnotherProgram =
    "another program is holding a lock on the file; try again once it has finished with it";

// Takes the writer's lock on the open file fd, waiting a few seconds at
// most, then failing with kLockedByAnotherProgram.
Outcome<void> lock_for_writing(int fd);

class SafetyCopy {
 public:
  // Keeps old_content of the file at real_path (a path without links, as
  // realpath gives it; `file` its status), and the new_content about to
  // replace it. On failure the file is untouched; the error names the state
  // folder and the OS cause.
  static Outcome<SafetyCopy> keep(const std::string& real_path, const struct stat& file,
                                  std::string_view old_content, std::string_view new_content);

  // Removes the copy once the new content is flushed. On failure the copy
  // may stay, and the next read puts the old content back.
  Outcome<void> discard();

 private:
  SafetyCopy(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}
  std::string folder_;
  std::string path_;
};

// Puts back the content of a save of the file open as fd (for reading at
// least) that was killed half-way, if there is one. `locked`: the caller
// already holds the writer's lock. The error is the OS cause, a damaged
// copy, or a copy kept aside (see above); a damaged copy stays for the next
// try.
Outcome<void> put_back_interrupted_save(int fd, bool locked = false);

// The same for the file at path, opened only when it has a copy.
Outcome<void> put_back_interrupted_save(const std::string& path);

}  // namespace jottique
