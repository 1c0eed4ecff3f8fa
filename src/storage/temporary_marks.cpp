#include "storage/temporary_marks.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "storage/file_descriptor.h"
#include "storage/folders.h"
#include "storage/state_folder.h"

namespace jottique {
namespace {

constexpr std::string_view kRecordSuffix = ".temporary";

std::string random_name() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string name(16, '0');
  for (char& c : name) c = digits[generator() % 16];
  return name;
}

// "<inode, 20 digits>\n<path>"; the path runs to the end. Inode 0: the file
// was recorded before it was made, and the save went no further.
constexpr std::size_t kInodeDigits = 20;

std::string inode_text(ino_t inode) {
  std::string digits = std::to_string(inode);
  return std::string(kInodeDigits - std::min(digits.size(), kInodeDigits), '0') + digits;
}

bool parse_record(std::string_view text, ino_t& inode, std::string& path) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos || end == 0) return false;
  inode = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return false;
    inode = inode * 10 + static_cast<ino_t>(c - '0');
  }
  path = std::string(text.substr(end + 1));
  return !path.empty() && path.front() == '/';
}

// Removes the temporary a record names if it is still that file; false when
// that cannot be told now (the record then stays). Through its folder: the
// whole path may be longer than the system takes.
bool remove_recorded_file(const std::string& path, ino_t inode) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  FileDescriptor folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return errno == ENOENT || errno == ENOTDIR;
  const int fd = ::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ELOOP;
  struct stat info {};
  // Without its inode, only the empty file the save had just made is
  // taken for it: removing an empty file loses nothing.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      (inode == 0 ? info.st_size == 0 && info.st_uid == ::geteuid() : info.st_ino == inode)) {
    ::unlinkat(folder_fd.get(), name.c_str(), 0);
  }
  ::close(fd);
  return true;
}

}  // namespace

TemporaryMark TemporaryMark::record(const std::string& path, ino_t inode) {
  auto folder = ensure_state_dir();
  if (!folder) return {};
  const std::string text = inode_text(inode) + "\n" + path;
  for (int attempt = 0; attempt < 10; ++attempt) {
    TemporaryMark mark;
    mark.record_path_ = folder.value() + "/" + random_name() + std::string(kRecordSuffix);
    mark.fd_ = ::open(mark.record_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mark.fd_ < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    ::flock(mark.fd_, LOCK_EX);
    if (!write_all(mark.fd_, text)) return {};
    return mark;
  }
  return {};
}

void TemporaryMark::set_inode(ino_t inode) {
  if (fd_ < 0) return;
  const std::string text = inode_text(inode);
  [[maybe_unused]] ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
}

TemporaryMark::TemporaryMark(TemporaryMark&& other) noexcept
    : record_path_(std::move(other.record_path_)), fd_(std::exchange(other.fd_, -1)) {}

TemporaryMark& TemporaryMark::operator=(TemporaryMark&& other) noexcept {
  if (this != &other) {
    TemporaryMark old(std::move(*this));
    record_path_ = std::move(other.record_path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TemporaryMark::~TemporaryMark() {
  if (fd_ < 0) return;
  ::unlink(record_path_.c_str());
  ::close(fd_);
}

void remove_leftover_temporaries(const std::string& folder) {
  auto state = resolve_state_dir();
  if (!state) return;
  DIR* dir = ::opendir(state.value().c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!std::string_view(entry->d_name).ends_with(kRecordSuffix)) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A record that its save still holds locked belongs to a live save.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ino_t inode = 0;
      std::string path;
      const auto text = read_whole(fd);
      if (!text || !parse_record(text.value(), inode, path)) {
        // A save killed before it wrote its record had not named its file.
        ::unlinkat(dir_fd, entry->d_name, 0);
      } else if (parent_folder(path) == folder && remove_recorded_file(path, inode)) {
        ::unlinkat(dir_fd, entry->d_name, 0);
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace jottique
