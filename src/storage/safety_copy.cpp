#include "storage/safety_copy.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/file_descriptor.h"
#include "storage/state_folder.h"

namespace jottique {
namespace {

// "<state folder>/<hash of the real path>.copy": a reader finds the copy of
// a file with one lookup. Its content:
//   jottique safety copy\n
//   inode <n>\n  device <n>\n  path <length>\n<path>\n  size <n>\n<old content>
constexpr std::string_view kHeader = "jottique safety copy\n";

std::string copy_path_of(const std::string& folder, const std::string& real_path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : real_path) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016" PRIx64 ".copy", hash);
  return folder + "/" + name;
}

struct Copy {
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::string path;
  std::string_view content;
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

// False for anything but a whole copy: its size line must match.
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
  if (!read_number(text, "size", size) || text.size() != size) return false;
  copy.content = text;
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

}  // namespace

Outcome<SafetyCopy> SafetyCopy::keep(const std::string& real_path, const struct stat& file,
                                     std::string_view old_content) {
  // The cause names the folder: a plain "Permission denied" would point at
  // the document instead.
  auto folder = resolve_state_dir();
  if (!folder) return fail("cannot keep a copy of the old content: " + folder.error());
  const auto failure = [&folder](const std::string& cause) {
    return fail("cannot keep a copy of the old content in " + folder.value() + ": " + cause);
  };
  if (auto created = ensure_state_dir(); !created) return failure(created.error());

  // Written under another name and renamed: a copy is there whole or not at all.
  const std::string path = copy_path_of(folder.value(), real_path);
  const std::string new_path = path + "-new";
  const int fd = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure(last_os_error_text());
  const std::string header = copy_header(real_path, file, old_content.size());
  int error = write_whole(fd, header, 0);
  if (error == 0) error = write_whole(fd, old_content, static_cast<off_t>(header.size()));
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

Outcome<void> put_back_interrupted_save(int fd, const std::string& real_path, const struct stat& file) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  const std::string path = copy_path_of(folder.value(), real_path);
  const int copy_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (copy_fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail("the copy kept by an interrupted save cannot be read: " + last_os_error_text());
  }
  Outcome<std::string> read = read_whole(copy_fd);
  ::close(copy_fd);
  if (!read) return fail("the copy kept by an interrupted save cannot be read: " + read.error());
  const std::string& text = read.value();

  Copy copy;
  // Copies appear whole (renamed into place): this one is damaged.
  if (!parse_copy(text, copy)) return fail("the copy kept by an interrupted save is damaged: " + path);
  // Same name from another path: a hash collision, the other file's copy.
  if (copy.path != real_path) return {};
  // The file was replaced since (a new inode): the copy is out of date. The
  // device number is not compared: it may change between starts of the
  // system (removable drives, some file systems).
  if (copy.inode != static_cast<std::uint64_t>(file.st_ino)) {
    remove_copy(folder.value(), path);
    return {};
  }

  int error = write_whole(fd, copy.content, 0);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(copy.content.size())) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0) error = remove_copy(folder.value(), path);
  if (error != 0) return fail(os_error_text(error));
  return {};
}

Outcome<void> put_back_interrupted_save(const std::string& path) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};  // no file, nothing to put back
  const std::string real_path = resolved;
  std::free(resolved);
  // The common case: no copy, one failed lookup.
  struct stat copy {};
  if (::lstat(copy_path_of(folder.value(), real_path).c_str(), &copy) != 0) return {};

  const int fd = ::open(real_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(last_os_error_text());
  struct stat file {};
  Outcome<void> result;
  if (::fstat(fd, &file) != 0) {
    result = fail(last_os_error_text());
  } else if (S_ISREG(file.st_mode)) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    result = put_back_interrupted_save(fd, real_path, file);
  }
  ::close(fd);
  return result;
}

}  // namespace jottique
