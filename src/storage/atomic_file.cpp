#include "storage/atomic_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/atomic_file_testing.h"
#include "storage/folders.h"

namespace jottique {
namespace {

testing::WriteCall& write_call() {
  static testing::WriteCall call;
  return call;
}

ssize_t write_some(int fd, const void* data, std::size_t size) {
  if (write_call()) return write_call()(fd, data, size);
  return ::write(fd, data, size);
}

// Follows a chain of symbolic links to the path that finally gets replaced,
// so the link itself survives the rename. A dangling link resolves to the
// missing target, which is then created.
Outcome<std::string> resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return fail(last_os_error_text());
    target.resize(static_cast<std::size_t>(length));
    if (target.empty() || target.front() != '/') {
      const std::string folder = parent_folder(current);
      if (!folder.empty()) target = folder + "/" + target;
    }
    current = target;
  }
  return fail(os_error_text(ELOOP));
}

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(10, 'x');
  for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
  return suffix;
}

// Opens a new, uniquely named file next to target; O_EXCL so an existing
// file (or a planted link) is never reused.
int open_temporary(const std::string& target, mode_t mode, std::string& temp_path) {
  const std::string folder = parent_folder(target);
  // Cut long names so the temporary name stays within the 255-byte limit.
  const std::string name = target.substr(folder.empty() ? 0 : folder.size() + 1).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = (folder.empty() ? std::string() : folder + "/") + "." + name + ".tmp-" + random_suffix();
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = write_some(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Makes the rename itself durable; a failure here is not worth reporting
// because the new content is already in place.
void sync_folder(const std::string& target) {
  std::string folder = parent_folder(target);
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Outcome<void> write_file_atomically(const std::string& path, std::string_view content,
                                    mode_t new_file_mode) {
  if (path.empty()) return fail(os_error_text(ENOENT));
  if (path.back() == '/') return fail(os_error_text(EISDIR));

  auto resolved = resolve_links(path);
  if (!resolved) return fail(resolved.error());
  const std::string target = std::move(resolved).value();

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
    // Renaming over a FIFO or a device node would destroy it.
    if (!S_ISREG(existing.st_mode)) return fail(std::string(kNotRegularFile));
    // A file the user made read-only stays protected, as it would be for a
    // write in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(last_os_error_text());
  }

  std::string temp_path;
  int fd = open_temporary(target, exists ? S_IRUSR | S_IWUSR : new_file_mode, temp_path);
  if (fd < 0) return fail(last_os_error_text());

  int error = write_all(fd, content);
  if (error == 0 && exists) {
    // Keep owner (where allowed: only root may give a file away) and mode.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    mode_t mode = existing.st_mode & 07777;
    if ((new_file_mode & 077) == 0) mode &= ~static_cast<mode_t>(077);
    if (::fchmod(fd, mode) != 0) error = errno;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp_path.c_str());
    return fail(os_error_text(error));
  }
  sync_folder(target);
  return {};
}

namespace testing {

void set_atomic_write_call(WriteCall call) { write_call() = std::move(call); }

}  // namespace testing
}  // namespace jottique
