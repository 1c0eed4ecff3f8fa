#include "storage/safety_copy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/atomic_file_testing.h"
#include "storage/file_descriptor.h"
#include "storage/state_folder.h"

namespace jottique {
namespace {

// "<state folder>/<device>-<inode>.copy": a reader finds the copy of a file,
// under any of its names, with one lookup. Its content:
//   jottique safety copy\n
//   inode <n>\n  device <n>\n  path <length>\n<path>\n  size <n>\n<old content>
//   new <n>\n<new content>
constexpr std::string_view kHeader = "jottique safety copy\n";

std::string copy_path_of(const std::string& folder, const struct stat& file) {
  char name[64];
  std::snprintf(name, sizeof name, "%" PRIx64 "-%" PRIx64 ".copy", static_cast<std::uint64_t>(file.st_dev),
                static_cast<std::uint64_t>(file.st_ino));
  return folder + "/" + name;
}

std::chrono::milliseconds& lock_wait() {
  static std::chrono::milliseconds wait{3000};
  return wait;
}

struct Copy {
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::string path;
  std::string_view old_content;
  std::string_view new_content;
};

std::string copy_header(const std::string& real_path, const struct stat& file, std::size_t size) {
  return std::string(kHeader) + "inode " + std::to_string(file.st_ino) + "\ndevice " + std::to_string(file.st_dev) +
         "\npath " + std::to_string(real_path.size()) + "\n" + real_path + "\nsize " + std::to_string(size) + "\n";
}

bool read_number(std::string_view& text, std::string_view key, std::uint64_t& value) {
  if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') return false;
  text.remove_prefix(key.size() + 1);
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos || end == 0 || end > 19) return false;
  value = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  text.remove_prefix(end + 1);
  return true;
}

// False for anything but a whole copy: its size lines must match.
bool parse_copy(std::string_view text, Copy& copy) {
  if (!text.starts_with(kHeader)) return false;
  text.remove_prefix(kHeader.size());
  std::uint64_t path_length = 0;
  if (!read_number(text, "inode", copy.inode) || !read_number(text, "device", copy.device) ||
      !read_number(text, "path", path_length) || text.size() <= path_length || text[path_length] != '\n') {
    return false;
  }
  copy.path = std::string(text.substr(0, path_length));
  text.remove_prefix(path_length + 1);
  std::uint64_t size = 0;
  if (!read_number(text, "size", size) || text.size() < size) return false;
  copy.old_content = text.substr(0, size);
  text.remove_prefix(size);
  if (!read_number(text, "new", size) || text.size() != size) return false;
  copy.new_content = text;
  return true;
}

// Whether the file holds what a save from old to new content, cut anywhere
// (or its own undoing, cut anywhere), leaves: each byte the old or the new
// one at its place, the length between theirs.
bool left_by_the_save(std::string_view file, std::string_view old_content, std::string_view new_content) {
  const std::size_t shorter = std::min(old_content.size(), new_content.size());
  const std::size_t longer = std::max(old_content.size(), new_content.size());
  if (file.size() < shorter || file.size() > longer) return false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!(i < old_content.size() && file[i] == old_content[i]) && !(i < new_content.size() && file[i] == new_content[i])) {
      return false;
    }
  }
  return true;
}

int write_whole(int fd, std::string_view content, off_t offset) {
  while (!content.empty()) {
    const ssize_t written = ::pwrite(fd, content.data(), content.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    content.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return 0;
}

int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// Removes a copy; flushed, so a power cut cannot bring it back over newer text.
int remove_copy(const std::string& folder, const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return sync_folder(folder);
}

// Writes content to a new file in folder, flushed: "" (errno set) on failure.
std::string write_new_file(const std::string& folder, const std::string& name, std::string_view content) {
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string path = folder + "/" + name + (attempt > 1 ? "-" + std::to_string(attempt) : "");
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const int error = write_whole(file.get(), content, 0);
    if (error == 0 && ::fsync(file.get()) == 0) return path;
    ::unlink(path.c_str());
    errno = error != 0 ? error : errno;
    return {};
  }
  errno = EEXIST;
  return {};
}

// The file changed since the save was cut: its old content goes aside, as
// "<file name>.<date and time>.old" beside the copy, and the copy goes.
Outcome<void> keep_aside(const std::string& folder, const std::string& copy_path, const Copy& copy) {
  const std::size_t slash = copy.path.rfind('/');
  const std::string name = slash == std::string::npos ? copy.path : copy.path.substr(slash + 1);
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  struct tm local {};
  if (::localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string kept = write_new_file(folder, name + "." + stamp + ".old", copy.old_content);
  if (kept.empty()) {
    return fail("a save of this file was interrupted and the file has been changed since; its earlier text, kept in " +
                copy_path + ", could not be set aside: " + last_os_error_text());
  }
  remove_copy(folder, copy_path);
  return fail("a save of this file was interrupted and the file has been changed since, so its earlier text was "
              "not put back: it is kept in " +
              kept);
}

bool open_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

Outcome<void> lock_for_writing(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + lock_wait();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return fail(last_os_error_text());
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fail(std::string(kLockedByAnotherProgram));
}

Outcome<SafetyCopy> SafetyCopy::keep(const std::string& real_path, const struct stat& file,
                                     std::string_view old_content, std::string_view new_content) {
  // The cause names the folder: a plain "Permission denied" would point at
  // the document instead.
  auto folder = resolve_state_dir();
  if (!folder) return fail("cannot keep a copy of the old content: " + folder.error());
  const auto failure = [&folder](const std::string& cause) {
    return fail("cannot keep a copy of the old content in " + folder.value() + ": " + cause);
  };
  if (auto created = ensure_state_dir(); !created) return failure(created.error());

  // Written under another name and renamed: a copy is there whole or not at all.
  const std::string path = copy_path_of(folder.value(), file);
  const std::string new_path = path + "-new";
  const int fd = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure(last_os_error_text());
  const std::string header = copy_header(real_path, file, old_content.size());
  const std::string new_header = "new " + std::to_string(new_content.size()) + "\n";
  off_t offset = 0;
  int error = 0;
  for (std::string_view part : {std::string_view(header), old_content, std::string_view(new_header), new_content}) {
    if (error == 0) error = write_whole(fd, part, offset);
    offset += static_cast<off_t>(part.size());
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0 && ::rename(new_path.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) error = sync_folder(folder.value());
  if (error != 0) {
    ::unlink(new_path.c_str());
    ::unlink(path.c_str());
    return failure(os_error_text(error));
  }
  return SafetyCopy(folder.value(), path);
}

Outcome<void> SafetyCopy::discard() {
  if (int error = remove_copy(folder_, path_)) return fail(os_error_text(error));
  return {};
}

Outcome<void> put_back_interrupted_save(int fd, bool locked) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  struct stat file {};
  if (::fstat(fd, &file) != 0) return fail(last_os_error_text());
  if (!S_ISREG(file.st_mode)) return {};
  const std::string path = copy_path_of(folder.value(), file);
  // The common case: no copy, one failed lookup.
  struct stat copy_status {};
  if (::lstat(path.c_str(), &copy_status) != 0) return {};
  // A live writer's copy is not undone: wait for it to finish.
  if (!locked) OUTCOME_CHECK(lock_for_writing(fd));

  FileDescriptor copy_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (copy_file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};  // that writer finished
    return fail("the copy kept by an interrupted save cannot be read: " + last_os_error_text());
  }
  Outcome<std::string> read = read_whole(copy_file.get());
  if (!read) return fail("the copy kept by an interrupted save cannot be read: " + read.error());
  const std::string& text = read.value();

  Copy copy;
  // Copies appear whole (renamed into place): this one is damaged.
  if (!parse_copy(text, copy)) return fail("the copy kept by an interrupted save is damaged: " + path);
  // Only onto the file it came from, even on another drive at the same path.
  if (copy.device != static_cast<std::uint64_t>(file.st_dev) || copy.inode != static_cast<std::uint64_t>(file.st_ino)) {
    return {};
  }

  OUTCOME_TRY(current, read_whole(fd));
  if (current == copy.old_content || current == copy.new_content) {
    // Whole as it is: the save never began, or it had finished.
    if (int error = remove_copy(folder.value(), path)) return fail(os_error_text(error));
    return {};
  }
  if (!left_by_the_save(current, copy.old_content, copy.new_content)) return keep_aside(folder.value(), path, copy);

  // A reader opened the file for reading only: it is opened for writing
  // only now, so that a stale copy never stops a file from being read.
  const bool writer = open_for_writing(fd);
  FileDescriptor reopened(writer ? -1
                                 : ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                          O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  const int writable = writer ? fd : reopened.get();
  if (writable < 0) {
    return fail("the text that an interrupted save cut cannot be put back: " + last_os_error_text());
  }
  int error = write_whole(writable, copy.old_content, 0);
  if (error == 0 && ::ftruncate(writable, static_cast<off_t>(copy.old_content.size())) != 0) error = errno;
  if (error == 0 && ::fsync(writable) != 0) error = errno;
  if (error == 0) error = remove_copy(folder.value(), path);
  if (error != 0) return fail(os_error_text(error));
  return {};
}

Outcome<void> put_back_interrupted_save(const std::string& path) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};  // nothing to put back
  struct stat copy {};
  if (::lstat(copy_path_of(folder.value(), file).c_str(), &copy) != 0) return {};

  FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (opened.get() < 0) return fail(last_os_error_text());
  return put_back_interrupted_save(opened.get());
}

namespace testing {

void set_lock_wait(std::chrono::milliseconds wait) { lock_wait() = wait; }

}  // namespace testing
}  // namespace jottique
