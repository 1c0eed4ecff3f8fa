#include "storage/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/atomic_file_testing.h"
#include "storage/file_attributes.h"
#include "storage/file_descriptor.h"
#include "storage/folders.h"
#include "storage/safety_copy.h"
#include "storage/temporary_marks.h"

namespace jottique {
namespace {

testing::WriteCall& write_call() {
  static testing::WriteCall call;
  return call;
}

std::function<void()>& named_temporary_made_call() {
  static std::function<void()> call;
  return call;
}

bool& unnamed_temporaries_allowed() {
  static bool allowed = true;
  return allowed;
}

// "" (errno set) when the path cannot be resolved.
std::string real_path_of(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string real = resolved;
  std::free(resolved);
  return real;
}

// Whether the kernel lets this user follow the link at `link` (status
// `info`) under fs.protected_symlinks: not a link that someone else planted
// in a shared sticky folder, such as /tmp, whose owner is not the link's.
bool may_follow_link(const std::string& link, const struct stat& info) {
  if (info.st_uid == ::geteuid()) return true;
  // Read each time: it may be changed while the program runs.
  FileDescriptor setting(::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC));
  char value = '1';  // unknown: as distributions set it
  if (setting.get() >= 0 && ::read(setting.get(), &value, 1) != 1) value = '1';
  if (value == '0') return true;
  const std::string parent = parent_folder(link);
  struct stat folder {};
  if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return folder.st_uid == info.st_uid;
}

// Follows a chain of symbolic links that ends at a missing file to that
// file, which the save then creates; the links survive. Only for a chain the
// kernel has just followed for this user; each link is checked again as the
// kernel checks it, as the chain may have changed since.
Outcome<std::string> resolve_dangling_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (!may_follow_link(current, info)) return fail(os_error_text(EACCES));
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

// The file a save of a path writes, reached as the kernel reaches it for
// this user: the kernel follows the links, so one it would not follow (see
// may_follow_link) is refused here as it is for any other program.
struct Target {
  std::string path;  // without links
  bool exists = false;
  struct stat status {};
};

Outcome<Target> find_target(const std::string& path) {
  Target target;
  FileDescriptor reached(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (reached.get() < 0) {
    if (errno != ENOENT) return fail(last_os_error_text());
    OUTCOME_TRY(missing, resolve_dangling_links(path));
    target.path = std::move(missing);
    return target;
  }
  if (::fstat(reached.get(), &target.status) != 0) return fail(last_os_error_text());
  target.exists = true;
  target.path = real_path_of(path);
  if (target.path.empty()) return fail(last_os_error_text());
  // The name must still lead to the file the kernel reached.
  struct stat named {};
  if (::stat(target.path.c_str(), &named) != 0 || named.st_dev != target.status.st_dev ||
      named.st_ino != target.status.st_ino) {
    return fail(os_error_text(EAGAIN));
  }
  return target;
}

// The mode an existing file keeps (see atomic_file.h).
mode_t kept_mode(const struct stat& file, mode_t new_file_mode) {
  mode_t mode = file.st_mode & 07777;
  if ((new_file_mode & 077) == 0) mode &= ~static_cast<mode_t>(077);
  return mode;
}

// --- by rename -----------------------------------------------------------------

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(10, 'x');
  for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
  return suffix;
}

// Named temporary files are ".<name>.tmp-<10 letters>" in the target's
// folder, the name cut so that it stays within the 255-byte limit.
std::string new_temporary_name(const std::string& target_name) {
  return "." + target_name.substr(0, 200) + ".tmp-" + random_suffix();
}

// What a temporary's record names.
std::string path_in(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

// The new file while it is written: unnamed (O_TMPFILE) until just before
// the rename, else named and recorded as ours from before it is made. Its
// name is taken relative to its open folder, so that it never makes a path
// longer than the document's own. Whatever is left of it is removed when it
// goes out of scope.
struct Temporary {
  int folder = -1;  // the caller's
  int fd = -1;
  std::string name;  // empty while unnamed, and after the rename
  TemporaryMark mark;

  explicit Temporary(int folder_fd) : folder(folder_fd) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (!name.empty()) ::unlinkat(folder, name.c_str(), 0);
    if (fd >= 0) ::close(fd);
  }
};

// 0 or the errno: the caller tells a refusal (which sends the save in place)
// from other failures by it.
int open_temporary(const std::string& folder, const std::string& target_name, mode_t mode, Temporary& temp) {
  // Naming an unnamed file later goes through /proc.
  static const bool proc_fd_usable = ::access("/proc/self/fd", X_OK) == 0;
  if (unnamed_temporaries_allowed() && proc_fd_usable) {
    temp.fd = ::openat(temp.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (temp.fd >= 0) return 0;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = new_temporary_name(target_name);
    // Recorded before it exists: a save killed right after making it leaves
    // no file that a later save cannot tell for its own.
    temp.mark = TemporaryMark::record(path_in(folder, name), 0);
    // O_EXCL: an existing file (or a planted link) is never reused.
    temp.fd = ::openat(temp.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (temp.fd >= 0) {
      temp.name = name;
      if (named_temporary_made_call()) named_temporary_made_call()();
      struct stat info {};
      if (::fstat(temp.fd, &info) == 0) temp.mark.set_inode(info.st_ino);
      return 0;
    }
    const int error = errno;
    temp.mark = TemporaryMark();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Gives a written unnamed file its temporary name, recorded first.
Outcome<void> name_temporary(const std::string& folder, const std::string& target_name, Temporary& temp) {
  if (!temp.name.empty()) return {};
  struct stat info {};
  if (::fstat(temp.fd, &info) != 0) return fail(last_os_error_text());
  const std::string fd_path = "/proc/self/fd/" + std::to_string(temp.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = new_temporary_name(target_name);
    temp.mark = TemporaryMark::record(path_in(folder, name), info.st_ino);
    if (::linkat(AT_FDCWD, fd_path.c_str(), temp.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp.name = name;
      return {};
    }
    const int error = errno;
    temp.mark = TemporaryMark();
    if (error != EEXIST) return fail(os_error_text(error));
  }
  return fail(os_error_text(EEXIST));
}

// Whether a new file in its place can be everything the old one was.
bool rename_keeps_identity(const std::string& folder, const struct stat& file) {
  // Its other names would keep the old content.
  if (file.st_nlink != 1) return false;
  // Only root may give the new file to another owner.
  const uid_t user = ::geteuid();
  if (user != 0 && file.st_uid != user) return false;
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Gives the new file, still empty (some flags take only then), the old
// one's owner, group, extended attributes and inode flags; false when one of
// them cannot be carried over.
bool take_owner_and_attributes(int fd, const std::string& target, const struct stat& file) {
  if ((file.st_uid != ::geteuid() || file.st_gid != ::getegid()) && ::fchown(fd, file.st_uid, file.st_gid) != 0) {
    return false;
  }
  return copy_extended_attributes(target, fd) && copy_inode_flags(target, fd);
}

// Set after the content is written, which takes set-id bits away.
bool take_mode(int fd, const struct stat& file, mode_t mode) {
  struct stat info {};
  return ::fchmod(fd, mode) == 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 07777) == mode &&
         info.st_uid == file.st_uid && info.st_gid == file.st_gid;
}

// Makes the rename itself durable; a failure here is not worth reporting
// because the new content is already in place.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// True once replaced; false when the new file could not be given what the
// old one has, or cannot take its place (nothing changed then, and the file
// is written in place).
Outcome<bool> replace_by_rename(const std::string& target, const std::string& folder, const struct stat* existing,
                                std::string_view content, mode_t new_file_mode) {
  remove_leftover_temporaries(folder);
  if (existing != nullptr) {
    // A killed in-place save left a safety copy: put it back, so that its
    // journal never outlives the file it names.
    OUTCOME_CHECK(put_back_interrupted_save(target));
  }

  FileDescriptor folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return fail(last_os_error_text());
  const std::string target_name = target.substr(target.rfind('/') + 1);
  Temporary temp(folder_fd.get());
  if (int error = open_temporary(folder, target_name, existing ? S_IRUSR | S_IWUSR : new_file_mode, temp)) {
    if (existing != nullptr && (error == EACCES || error == EPERM)) return false;
    return fail(os_error_text(error));
  }
  if (existing != nullptr && !take_owner_and_attributes(temp.fd, target, *existing)) return false;
  OUTCOME_CHECK(write_all(temp.fd, content, write_call()));
  if (existing != nullptr && !take_mode(temp.fd, *existing, kept_mode(*existing, new_file_mode))) return false;
  if (::fsync(temp.fd) != 0) return fail(last_os_error_text());
  OUTCOME_CHECK(name_temporary(folder, target_name, temp));
  if (::renameat(folder_fd.get(), temp.name.c_str(), folder_fd.get(), target_name.c_str()) != 0) {
    // A file mounted over the name (a bind mount) cannot be replaced, only
    // written.
    if (existing != nullptr && (errno == EBUSY || errno == EXDEV)) return false;
    return fail(last_os_error_text());
  }
  temp.name.clear();
  sync_folder(folder);
  return true;
}

// --- in place ------------------------------------------------------------------

// target: the file's path without links.
Outcome<void> write_in_place(const std::string& target, std::string_view content, mode_t new_file_mode) {
  FileDescriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return fail(last_os_error_text());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(last_os_error_text());
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotRegularFile));
  // Held until the copy is gone: a reader's put-back waits for it.
  OUTCOME_CHECK(lock_for_writing(file.get()));

  // The old content must be whole before it is copied.
  OUTCOME_CHECK(put_back_interrupted_save(file.get(), true));
  const mode_t mode = kept_mode(info, new_file_mode);
  if (mode != (info.st_mode & 07777) && ::fchmod(file.get(), mode) != 0) return fail(last_os_error_text());

  OUTCOME_TRY(old_content, read_whole(file.get()));
  OUTCOME_TRY(copy, SafetyCopy::keep(target, info, old_content, content));

  // Claim the room first where the file system allows, so a full disk
  // fails here, before the file changes.
  if (content.size() > old_content.size() &&
      ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    const int error = errno;
    [[maybe_unused]] auto discarded = copy.discard();
    return fail(os_error_text(error));
  }
  Outcome<void> written = ::lseek(file.get(), 0, SEEK_SET) == 0 ? Outcome<void>{} : fail(last_os_error_text());
  if (written) written = write_all(file.get(), content, write_call());
  if (written && ::ftruncate(file.get(), static_cast<off_t>(content.size())) != 0) written = fail(last_os_error_text());
  if (written && ::fsync(file.get()) != 0) written = fail(last_os_error_text());
  if (!written) {
    // Put the old content back now; if even that fails, the journal stays
    // and the next read tries again.
    [[maybe_unused]] auto restored = put_back_interrupted_save(file.get(), true);
    return written;
  }
  return copy.discard();
}

}  // namespace

Outcome<void> write_file_atomically(const std::string& path, std::string_view content,
                                    mode_t new_file_mode) {
  if (path.empty()) return fail(os_error_text(ENOENT));
  if (path.back() == '/') return fail(os_error_text(EISDIR));

  OUTCOME_TRY(found, find_target(path));
  const std::string& target = found.path;
  const bool exists = found.exists;
  const struct stat& existing = found.status;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
    // Renaming over a FIFO or a device node would destroy it.
    if (!S_ISREG(existing.st_mode)) return fail(std::string(kNotRegularFile));
    // A file the user made read-only stays protected, as it would be for a
    // write in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(last_os_error_text());
  }

  const std::string parent = parent_folder(target);
  const std::string folder = real_path_of(parent.empty() ? "." : parent);
  if (folder.empty()) return fail(last_os_error_text());

  if (!exists || rename_keeps_identity(folder, existing)) {
    OUTCOME_TRY(replaced, replace_by_rename(target, folder, exists ? &existing : nullptr, content, new_file_mode));
    if (replaced) return {};
  }
  return write_in_place(target, content, new_file_mode);
}

namespace testing {

void set_atomic_write_call(WriteCall call) { write_call() = std::move(call); }

void set_unnamed_temporaries_allowed(bool allowed) { unnamed_temporaries_allowed() = allowed; }

void set_named_temporary_made_call(std::function<void()> call) { named_temporary_made_call() = std::move(call); }

}  // namespace testing
}  // namespace jottique
