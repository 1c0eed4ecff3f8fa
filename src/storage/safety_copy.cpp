#include "storage/safety_copy.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/os_error.h"
#include "storage/state_folder.h"

namespace jottique {
namespace {

constexpr std::string_view kJournalHeader = "jottique safety copy\n";

// The journal and the copy of a file are named after its real path, so a
// reader finds them with one lookup.
std::string slot_of(const std::string& folder, const std::string& real_path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : real_path) hash = (hash ^ c) * 1099511628211ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016" PRIx64, hash);
  return folder + "/" + name;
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

int read_whole(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return 0;
    out.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

// A flushed file of the state folder; 0 or the errno.
int write_flushed_file(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int error = write_whole(fd, content, 0);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error;
}

int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

struct Journal {
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  std::uint64_t size = 0;
  std::string path;
};

std::string journal_text(const Journal& journal) {
  return std::string(kJournalHeader) + "inode " + std::to_string(journal.inode) + "\ndevice " +
         std::to_string(journal.device) + "\nsize " + std::to_string(journal.size) + "\npath " + journal.path;
}

bool read_number_line(std::string_view& text, std::string_view key, std::uint64_t& value) {
  if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') return false;
  text.remove_prefix(key.size() + 1);
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos || end == 0) return false;
  value = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  text.remove_prefix(end + 1);
  return true;
}

// The path runs to the end: it may hold any byte but NUL.
bool parse_journal(std::string_view text, Journal& journal) {
  if (!text.starts_with(kJournalHeader)) return false;
  text.remove_prefix(kJournalHeader.size());
  if (!read_number_line(text, "inode", journal.inode) || !read_number_line(text, "device", journal.device) ||
      !read_number_line(text, "size", journal.size) || !text.starts_with("path ")) {
    return false;
  }
  journal.path = std::string(text.substr(5));
  return !journal.path.empty();
}

void remove_slot(const std::string& folder, const std::string& journal, const std::string& copy) {
  ::unlink(journal.c_str());
  sync_folder(folder);
  ::unlink(copy.c_str());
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
  const std::string slot = slot_of(folder.value(), real_path);
  const std::string copy = slot + ".copy";
  const std::string journal = slot + ".journal";
  const std::string journal_new = slot + ".journal-new";

  // The copy is whole on disk before the journal that points to it appears.
  int error = write_flushed_file(copy, old_content);
  if (error == 0) {
    error = write_flushed_file(journal_new, journal_text({static_cast<std::uint64_t>(file.st_ino),
                                                          static_cast<std::uint64_t>(file.st_dev),
                                                          old_content.size(), real_path}));
  }
  if (error == 0 && ::rename(journal_new.c_str(), journal.c_str()) != 0) error = errno;
  if (error == 0) error = sync_folder(folder.value());
  if (error != 0) {
    ::unlink(journal_new.c_str());
    ::unlink(journal.c_str());
    ::unlink(copy.c_str());
    return failure(os_error_text(error));
  }
  return SafetyCopy(folder.value(), journal, copy);
}

Outcome<void> SafetyCopy::discard() {
  if (::unlink(journal_.c_str()) != 0 && errno != ENOENT) return fail(last_os_error_text());
  // Flushed, so a power cut cannot bring the journal back over the new text.
  if (int error = sync_folder(folder_)) return fail(os_error_text(error));
  ::unlink(copy_.c_str());
  return {};
}

Outcome<void> put_back_interrupted_save(int fd, const std::string& real_path, const struct stat& file) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  const std::string slot = slot_of(folder.value(), real_path);
  const std::string journal_path = slot + ".journal";
  const std::string copy_path = slot + ".copy";

  const int journal_fd = ::open(journal_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (journal_fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(last_os_error_text());
  }
  std::string text;
  const int read_error = read_whole(journal_fd, text);
  ::close(journal_fd);
  if (read_error != 0) return fail(os_error_text(read_error));

  Journal journal;
  if (!parse_journal(text, journal)) {
    // Journals appear whole (renamed into place), so this one is not ours.
    return {};
  }
  // Same name from another path: a hash collision, the other file's copy.
  if (journal.path != real_path) return {};
  // The file was replaced since (a new inode): the copy is out of date.
  // The device number is not compared: it may change between starts of the
  // system (removable drives, some file systems).
  if (journal.inode != static_cast<std::uint64_t>(file.st_ino)) {
    remove_slot(folder.value(), journal_path, copy_path);
    return {};
  }

  const int copy_fd = ::open(copy_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (copy_fd < 0) return fail("the copy kept by an interrupted save cannot be read: " + last_os_error_text());
  std::string old_content;
  const int copy_error = read_whole(copy_fd, old_content);
  ::close(copy_fd);
  if (copy_error != 0) return fail("the copy kept by an interrupted save cannot be read: " + os_error_text(copy_error));
  if (old_content.size() != journal.size) return fail("the copy kept by an interrupted save is damaged");

  int error = write_whole(fd, old_content, 0);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(old_content.size())) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error != 0) return fail(os_error_text(error));
  remove_slot(folder.value(), journal_path, copy_path);
  return {};
}

Outcome<void> put_back_interrupted_save(const std::string& path) {
  auto folder = resolve_state_dir();
  if (!folder) return {};
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};  // no file, nothing to put back
  const std::string real_path = resolved;
  std::free(resolved);
  // The common case: no journal, one failed lookup.
  struct stat journal {};
  if (::lstat((slot_of(folder.value(), real_path) + ".journal").c_str(), &journal) != 0) return {};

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
