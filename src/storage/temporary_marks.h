#pragma once
// Records of the writer's named temporary files, kept in the state folder
// from before such a file has a name for as long as it has one. A save
// killed in that time leaves the file and its record; the next save in the
// same folder removes exactly the files so recorded (same path, same inode,
// writer gone; an empty file where the inode was not recorded yet), so a
// file of the same name that the program did not make is never touched, and
// no document folder is ever listed.

#include <string>
#include <sys/types.h>

namespace jottique {

class TemporaryMark {
 public:
  // Records that the file at path (absolute) with inode `inode` is a
  // temporary of a live save; inode 0 before the file is made, so that a
  // save killed right after making it leaves no file unrecorded. Without a
  // state folder nothing is recorded: the file is then never removed by a
  // clean-up.
  static TemporaryMark record(const std::string& path, ino_t inode);

  // Completes a record made before its file: the file's inode.
  void set_inode(ino_t inode);

  TemporaryMark() = default;
  TemporaryMark(TemporaryMark&& other) noexcept;
  TemporaryMark& operator=(TemporaryMark&& other) noexcept;
  TemporaryMark(const TemporaryMark&) = delete;
  TemporaryMark& operator=(const TemporaryMark&) = delete;
  // Removes the record: the file was renamed or removed.
  ~TemporaryMark();

 private:
  std::string record_path_;
  int fd_ = -1;  // holds the record locked while the save lives
};

// Removes the temporaries in folder (absolute, without links) that killed
// saves left behind, and their records.
void remove_leftover_temporaries(const std::string& folder);

}  // namespace jottique
