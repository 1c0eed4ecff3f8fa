#pragma once
// The file at each document path as this run last read or wrote it, and the
// comparison a save makes with it, so that a save never writes over a change
// another program made meanwhile (a sync tool, a second window of this
// program, an editor).

#include <array>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace jottique {

// What a save answers, after its prefix, when the file holds bytes this run
// neither read nor wrote.
inline constexpr std::string_view kChangedByAnotherProgram =
    "the document was changed by another program since it was opened or last saved here. Use Save As to keep "
    "this version, or open the document again to see the other one.";

using Digest = std::array<unsigned char, 32>;  // SHA-256

Digest digest_of(std::string_view bytes);

struct FileState {
  // Its status when it held the bytes, or a moment before: a file whose
  // status still matches all of these holds them.
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};  // ctime: set by the kernel on every change, never by a program
  // The bytes.
  off_t size = 0;
  Digest digest{};
};

// The state of the file with status `file` (taken when it held the bytes or
// a moment before) and the bytes' digest and size.
FileState file_state(const struct stat& file, const Digest& digest, std::size_t size);

enum class FileComparison {
  same,     // the bytes last read or written, whatever its time stamps say
  changed,  // other bytes, or a file that cannot be read whole to tell
  gone,     // no file at the path
};

FileComparison compare_with_file(const FileState& last, const std::string& path);

// The state of the file at path, read whole; nullopt where that fails or it
// is larger than any document we open.
std::optional<FileState> read_file_state(const std::string& path);

// The states of this run, per path as the page names it. Thread-safe.
class FileStates {
 public:
  static FileStates& of_this_run();

  void remember(const std::string& path, const FileState& state);
  // nullopt for a path this run never read or wrote.
  std::optional<FileState> last(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, FileState> states_;
};

}  // namespace jottique
