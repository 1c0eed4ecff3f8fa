#include "storage/atomic_file.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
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

// Temporary files are named ".<name>.tmp-<10 letters>" next to their target.
// A writer holds an exclusive flock on its temporary file until the rename,
// so a temporary file that nobody holds locked is the leftover of a save that
// was killed half-way, and the next save of the same target removes it.
struct TemporaryName {
  std::string folder;  // "" for the current folder
  std::string prefix;  // ".<name>.tmp-"
};

constexpr std::size_t kSuffixLength = 10;

TemporaryName temporary_name_of(const std::string& target) {
  const std::string folder = parent_folder(target);
  // Cut long names so the temporary name stays within the 255-byte limit.
  const std::string name = target.substr(folder.empty() ? 0 : folder.size() + 1).substr(0, 200);
  return {folder, "." + name + ".tmp-"};
}

std::string new_temporary_path(const TemporaryName& names) {
  return (names.folder.empty() ? std::string() : names.folder + "/") + names.prefix + random_suffix();
}

void remove_stale_temporaries(const TemporaryName& names) {
  DIR* dir = ::opendir(names.folder.empty() ? "." : names.folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name.size() != names.prefix.size() + kSuffixLength || !entry_name.starts_with(names.prefix)) continue;
    int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// An unnamed file in the target's folder (O_TMPFILE), locked before it ever
// gets a name, so no cleanup can take it for a leftover. -1 where the file
// system or a missing /proc cannot give it a name later.
int open_unnamed_temporary(const TemporaryName& names, mode_t mode) {
  static const bool proc_fd_usable = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc_fd_usable) return -1;
  int fd = ::open(names.folder.empty() ? "." : names.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) ::flock(fd, LOCK_EX);
  return fd;
}

// Gives a written unnamed file its temporary name.
int name_temporary(int fd, const TemporaryName& names, std::string& temp_path) {
  const std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = new_temporary_path(names);
    if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp_path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) {
      temp_path.clear();
      return errno;
    }
  }
  temp_path.clear();
  return EEXIST;
}

// Opens a new, uniquely named file next to target; O_EXCL so an existing
// file (or a planted link) is never reused.
int open_named_temporary(const TemporaryName& names, mode_t mode, std::string& temp_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = new_temporary_path(names);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) ::flock(fd, LOCK_EX);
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

  const TemporaryName names = temporary_name_of(target);
  remove_stale_temporaries(names);

  const mode_t temp_mode = exists ? S_IRUSR | S_IWUSR : new_file_mode;
  std::string temp_path;  // empty while the file has no name
  int fd = open_unnamed_temporary(names, temp_mode);
  if (fd < 0) fd = open_named_temporary(names, temp_mode, temp_path);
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
  if (error == 0 && temp_path.empty()) error = name_temporary(fd, names, temp_path);
  if (error == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) error = errno;
  // Closing releases the lock only now, after the rename. The content was
  // flushed by fsync, so a late close error tells nothing new.
  ::close(fd);
  if (error != 0) {
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
    return fail(os_error_text(error));
  }
  sync_folder(target);
  return {};
}

namespace testing {

void set_atomic_write_call(WriteCall call) { write_call() = std::move(call); }

}  // namespace testing
}  // namespace jottique
