#include "storage/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ordinary_user.h"
#include "private_mounts.h"
#include "scratch_folder.h"
#include "storage/atomic_file_testing.h"
#include "storage/text_file.h"

namespace jottique {
namespace {

using scratch::read_bytes;
using scratch::write_bytes;

struct stat status_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

// Every extended attribute of a file, by name.
std::map<std::string, std::string> attributes_of(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t length = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t start = 0; start < length;) {
    const std::string name(names + start);
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    attributes[name] = size < 0 ? "<unreadable>" : std::string(value, static_cast<std::size_t>(size));
    start += static_cast<ssize_t>(name.size()) + 1;
  }
  return attributes;
}

void set_attribute(const std::string& path, const std::string& name, const std::string& value) {
  ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name << " on " << path;
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access/_default:
// version 2, then (tag, permissions, id) entries sorted by tag.
std::string acl(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
  std::string bytes;
  const auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{2});
  for (const auto& [tag, permissions, id] : entries) {
    put(tag);
    put(permissions);
    put(id);
  }
  return bytes;
}
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffffu;

class AtomicFileTest : public scratch::ScratchTest {
 protected:
  void TearDown() override {
    testing::set_atomic_write_call({});
    testing::set_unnamed_temporaries_allowed(true);
    testing::set_lock_wait(std::chrono::milliseconds(3000));
    ScratchTest::TearDown();
  }

  // What the writer keeps in its state folder: nothing once a save is over.
  std::vector<std::string> state_files() const {
    return std::filesystem::exists(state_folder()) ? names_in(state_folder()) : std::vector<std::string>{};
  }

  // Runs save in a child process that dies half-way through writing the
  // new content, as a save killed at that moment would.
  static void run_killed_half_way(const std::function<void()>& save) {
    run_killed(
        [] {
          testing::set_atomic_write_call([](int fd, const void* data, std::size_t size) -> ssize_t {
            [[maybe_unused]] ssize_t written = ::write(fd, data, size / 2);
            ::_exit(0);
          });
        },
        save);
  }

  // Runs save in a child process that dies where arm_kill has set it to.
  static void run_killed(const std::function<void()>& arm_kill, const std::function<void()>& save) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      arm_kill();
      save();
      ::_exit(1);  // the save never got there
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save did not get where it dies";
  }
};

// A save's outcome as text, for steps run as an ordinary user.
std::string error_of(const Outcome<void>& result) { return result.ok() ? "ok" : result.error(); }

TEST_F(AtomicFileTest, CreatesNewFileWithGivenMode) {
  const std::string file = path("secret");
  ASSERT_TRUE(write_file_atomically(file, "key", 0600).ok());
  EXPECT_EQ(read_bytes(file), "key");
  EXPECT_EQ(scratch::mode_of(file), 0600u);
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"secret"});
}

TEST_F(AtomicFileTest, ReplacesLongerFileWithoutTailAndKeepsMode) {
  const std::string file = path("doc.json");
  write_bytes(file, "a much longer old content");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(scratch::mode_of(file), 0640u);
}

// On both routes: a second hard link makes the writer write in place.
TEST_F(AtomicFileTest, PrivateModeNarrowsAnExistingFile) {
  const struct {
    mode_t existing;
    mode_t requested;
    mode_t expected;
  } cases[] = {
      {0644, 0600, 0600}, {0666, 0600, 0600}, {0700, 0600, 0700}, {0640, 0644, 0640}, {0664, 0644, 0664},
  };
  for (const bool linked : {false, true}) {
    for (const auto& c : cases) {
      const std::string file = path("f");
      write_bytes(file, "old");
      if (linked) std::filesystem::create_hard_link(file, path("other-name"));
      ::chmod(file.c_str(), c.existing);
      ASSERT_TRUE(write_file_atomically(file, "new", c.requested).ok());
      EXPECT_EQ(scratch::mode_of(file), c.expected) << std::oct << c.existing << " " << c.requested << " " << linked;
      EXPECT_EQ(read_bytes(file), "new");
      std::filesystem::remove(file);
      std::filesystem::remove(path("other-name"));
    }
  }
}

TEST_F(AtomicFileTest, LongestFileNameStillWorks) {
  const std::string file = path(std::string(255, 'n'));
  write_bytes(file, "old");
  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(names_in(root_).size(), 1u);
}

// A document whose path is as long as the system takes (PATH_MAX) is
// saved: its temporary's longer name never makes a path the system refuses,
// nor stops a later save from removing the temporary of a killed one.
TEST_F(AtomicFileTest, PathAtTheSystemsLimitIsSaved) {
  constexpr std::size_t kLongest = PATH_MAX - 1;
  std::string folder = root_;
  std::string name = "doc.json";
  const auto room = [&] { return kLongest - (folder.size() + 1 + name.size()); };
  while (room() > 201) folder += "/" + std::string(200, 'd');
  if (room() >= 2) folder += "/" + std::string(room() - 1, 'e');
  if (room() == 1) name += "x";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + name;
  ASSERT_EQ(file.size(), kLongest);

  for (const bool unnamed : {true, false}) {
    testing::set_unnamed_temporaries_allowed(unnamed);
    std::filesystem::remove(file);
    for (const char* text : {"new file", "replaced"}) {
      EXPECT_EQ(error_of(write_file_atomically(file, text)), "ok") << unnamed << " " << text;
      EXPECT_EQ(read_bytes(file), text);
    }
    EXPECT_EQ(names_in(folder), std::vector<std::string>{name});
  }
  // A named temporary that a killed save left there is cleaned up.
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
  ASSERT_EQ(names_in(folder).size(), 2u);
  EXPECT_EQ(error_of(write_file_atomically(file, "after a kill")), "ok");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{name});
}

TEST_F(AtomicFileTest, EmptyContentGivesEmptyFile) {
  const std::string file = path("empty");
  write_bytes(file, "old");
  ASSERT_TRUE(write_file_atomically(file, "").ok());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(AtomicFileTest, SymbolicLinkKeepsLinkAndReplacesTarget) {
  std::filesystem::create_directory(path("real"));
  write_bytes(path("real/doc.json"), "old");
  std::filesystem::create_symlink("real/doc.json", path("link.json"));
  std::filesystem::create_symlink("link.json", path("link2.json"));

  ASSERT_TRUE(write_file_atomically(path("link2.json"), "new").ok());

  EXPECT_TRUE(std::filesystem::is_symlink(path("link.json")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link2.json")));
  EXPECT_EQ(read_bytes(path("real/doc.json")), "new");
  EXPECT_EQ(names_in(path("real")), std::vector<std::string>{"doc.json"});
}

TEST_F(AtomicFileTest, DanglingLinkCreatesItsTarget) {
  std::filesystem::create_symlink("target.txt", path("link.txt"));
  ASSERT_TRUE(write_file_atomically(path("link.txt"), "x").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
  EXPECT_EQ(read_bytes(path("target.txt")), "x");
}

TEST_F(AtomicFileTest, LinkLoopFails) {
  std::filesystem::create_symlink("b", path("a"));
  std::filesystem::create_symlink("a", path("b"));
  auto result = write_file_atomically(path("a"), "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Too many levels of symbolic links (os error 40)");
}

// Turns fs.protected_symlinks on while it lives, as most systems have it,
// where the tests may set it (as root); otherwise it stays as it is.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    old_ = scratch::read_bytes(kSetting);
    if (::geteuid() == 0) scratch::write_bytes(kSetting, "1\n");
  }
  ~ProtectedSymlinks() {
    if (::geteuid() == 0 && !old_.empty()) scratch::write_bytes(kSetting, old_);
  }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  std::string old_;
};

// A link that another user planted in a shared sticky folder is followed no
// further than the kernel follows it for this user: not to the user's own
// secret, and not to a file it would create. The user's own link there works.
TEST_F(AtomicFileTest, LinksInASharedStickyFolderAreFollowedAsTheKernelWould) {
  constexpr uid_t kPlanter = 2000;
  const ProtectedSymlinks protected_links;
  scratch::open_to_ordinary_user(root_);
  const std::string shared = path("shared");
  const std::string home = path("home");
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  std::filesystem::create_directory(home);
  scratch::give_to_ordinary_user(home);
  for (const char* name : {"secret", "own.json"}) {
    write_bytes(home + "/" + name, "the user's text");
    scratch::give_to_ordinary_user(home + "/" + name);
    ::chmod((home + "/" + name).c_str(), 0600);
  }
  const struct {
    const char* link;
    const char* target;
    uid_t owner;
    bool followed;  // when the kernel protects links
  } cases[] = {
      {"planted.json", "secret", kPlanter, false},
      {"planted-missing.json", "missing.json", kPlanter, false},
      {"own.json", "own.json", scratch::kOrdinaryUid, true},
  };
  for (const auto& c : cases) {
    const std::string link = shared + "/" + c.link;
    std::filesystem::create_symlink(home + "/" + c.target, link);
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
    }
  }

  for (const auto& c : cases) {
    const std::string link = shared + "/" + c.link;
    const std::string target = home + "/" + c.target;
    const bool existed = std::filesystem::exists(target);
    // What the kernel does for this user: "followed" or the refusal.
    const std::string outcome = scratch::as_ordinary_user([&] {
      const int fd = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
      const std::string kernel = fd >= 0 || errno == ENOENT ? "followed" : "refused";
      if (fd >= 0) ::close(fd);
      return kernel + " | " + error_of(write_file_atomically(link, "new"));
    });
    const bool kernel_follows = outcome.starts_with("followed");
    if (::geteuid() == 0 && scratch::read_bytes("/proc/sys/fs/protected_symlinks") == "1\n") {
      EXPECT_EQ(kernel_follows, c.followed) << c.link;
    }
    EXPECT_EQ(outcome, kernel_follows ? "followed | ok" : "refused | Permission denied (os error 13)") << c.link;
    if (kernel_follows) {
      EXPECT_EQ(read_bytes(target), "new") << c.link;
    } else if (existed) {
      EXPECT_EQ(read_bytes(target), "the user's text") << c.link;
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << c.link;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.link;
  }
}

TEST_F(AtomicFileTest, FolderAsTargetFails) {
  std::filesystem::create_directory(path("dir"));
  auto result = write_file_atomically(path("dir"), "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
}

TEST_F(AtomicFileTest, FifoIsNeitherOpenedNorReplaced) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  auto result = write_file_atomically(path("pipe"), "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "not a regular file");
  EXPECT_TRUE(std::filesystem::is_fifo(path("pipe")));
}

// A full disk, on both routes: a second hard link makes the writer write in
// place, and then it puts the old content back from its copy.
TEST_F(AtomicFileTest, WriteFailingHalfWayLeavesOriginalAndNoTemporaryFile) {
  const std::string original = "{\"version\":\"1.0\",\"sections\":[]}\r\n\xEF\xBB\xBF tail";
  for (const bool linked : {false, true}) {
    const std::string file = path("doc.json");
    write_bytes(file, original);
    if (linked) std::filesystem::create_hard_link(file, path("other-name.json"));
    const ino_t inode = status_of(file).st_ino;

    // The first call writes a few bytes, the next one fails.
    int calls = 0;
    testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++calls == 1) return ::write(fd, data, size < 4 ? size : 4);
      errno = ENOSPC;
      return -1;
    });
    auto result = write_file_atomically(file, std::string(100000, 'n'));
    testing::set_atomic_write_call({});

    ASSERT_FALSE(result.ok()) << linked;
    EXPECT_EQ(result.error(), "No space left on device (os error 28)");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(read_bytes(file), original) << linked;
    EXPECT_EQ(status_of(file).st_ino, inode);
    if (linked) {
      EXPECT_EQ(read_bytes(path("other-name.json")), original);
    }
    EXPECT_EQ(names_in(root_).size(), linked ? 2u : 1u);
    EXPECT_EQ(state_files(), std::vector<std::string>{});
    std::filesystem::remove(file);
    std::filesystem::remove(path("other-name.json"));
  }
}

TEST_F(AtomicFileTest, InterruptedAndShortWritesAreContinued) {
  for (const bool linked : {false, true}) {
    const std::string file = path("f");
    write_bytes(file, "old");
    if (linked) std::filesystem::create_hard_link(file, path("other-name"));
    int calls = 0;
    testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++calls % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      return ::write(fd, data, size < 3 ? size : 3);
    });
    ASSERT_TRUE(write_file_atomically(file, "0123456789").ok());
    testing::set_atomic_write_call({});
    EXPECT_EQ(read_bytes(file), "0123456789") << linked;
    std::filesystem::remove(file);
    std::filesystem::remove(path("other-name"));
  }
}

// --- keeping what the file is ----------------------------------------------

// Other names of the file see the new text: it is written in place.
TEST_F(AtomicFileTest, HardLinkedFileIsWrittenInPlace) {
  std::filesystem::create_directory(path("elsewhere"));
  const std::string file = path("doc.json");
  write_bytes(file, "a longer old text than the new one");
  std::filesystem::create_hard_link(file, path("elsewhere/same.json"));
  const ino_t inode = status_of(file).st_ino;

  for (const std::string content : {"new", "a new text much longer than both of the earlier ones", ""}) {
    ASSERT_TRUE(write_file_atomically(file, content).ok());
    EXPECT_EQ(read_bytes(file), content);
    EXPECT_EQ(read_bytes(path("elsewhere/same.json")), content);
    EXPECT_EQ(status_of(file).st_ino, inode);
    EXPECT_EQ(status_of(file).st_nlink, 2u);
  }
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"doc.json", "elsewhere"}));
  EXPECT_EQ(state_files(), std::vector<std::string>{});
}

struct AttributeCase {
  const char* name;
  std::function<void(const std::string& folder, const std::string& file)> set_up;
};

void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.name; }

class KeepsAttributes : public AtomicFileTest, public ::testing::WithParamInterface<AttributeCase> {};

// The rename route gives the new file the old one's attributes, and only
// those: a default ACL of the folder must not add an ACL to the file.
TEST_P(KeepsAttributes, OnTheRenameRoute) {
  const std::string folder = path("folder");
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/doc.json";
  write_bytes(file, "old");
  ::chmod(file.c_str(), 0640);
  GetParam().set_up(folder, file);
  const auto attributes = attributes_of(file);
  const struct stat before = status_of(file);

  ASSERT_TRUE(write_file_atomically(file, "new").ok());

  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_NE(status_of(file).st_ino, before.st_ino) << "replaced by rename";
  EXPECT_EQ(attributes_of(file), attributes);
  EXPECT_EQ(status_of(file).st_mode, before.st_mode);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepsAttributes,
    ::testing::Values(
        AttributeCase{"UserAttributes",
                      [](const std::string&, const std::string& file) {
                        set_attribute(file, "user.origin", "https://example.org/notes");
                        set_attribute(file, "user.empty", "");
                      }},
        AttributeCase{"AccessAcl",
                      [](const std::string&, const std::string& file) {
                        set_attribute(file, "system.posix_acl_access",
                                      acl({{kUserObj, 6, kNoId}, {kUser, 6, 4321}, {kGroupObj, 4, kNoId},
                                           {kMask, 6, kNoId}, {kOther, 0, kNoId}}));
                      }},
        AttributeCase{"NoAclFromTheFolder",
                      [](const std::string& folder, const std::string&) {
                        set_attribute(folder, "system.posix_acl_default",
                                      acl({{kUserObj, 7, kNoId}, {kUser, 7, 4321}, {kGroupObj, 5, kNoId},
                                           {kMask, 7, kNoId}, {kOther, 5, kNoId}}));
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file mounted over the document's name (a bind mount) cannot be renamed
// over: it is written in place, through the mount.
TEST_F(AtomicFileTest, BindMountedFileIsWrittenInPlace) {
  const std::string source = path("source.json");
  const std::string file = path("doc.json");
  write_bytes(source, "old");
  write_bytes(file, "under the mount");
  const std::string result = scratch::with_private_mounts([&]() -> std::string {
    if (::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) return "cannot bind-mount";
    const std::string saved = error_of(write_file_atomically(file, "new"));
    return saved + " | " + read_bytes(file);
  });
  EXPECT_EQ(result, "ok | new");
  EXPECT_EQ(read_bytes(source), "new");
  EXPECT_EQ(read_bytes(file), "under the mount");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"doc.json", "source.json"}));
  EXPECT_EQ(state_files(), std::vector<std::string>{});
}

// The inode flags a file's owner sets (chattr +d +A here) stay the file's
// own: carried over to the new file, and none added from its folder.
TEST_F(AtomicFileTest, KeepsInodeFlags) {
  const auto flags_of = [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) ::close(fd);
    return flags & (FS_NODUMP_FL | FS_NOATIME_FL);
  };
  const auto set_flags = [](const std::string& path, int wanted) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= wanted, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return set;
  };
  const struct {
    const char* name;
    int file_flags;
    int folder_flags;  // which new files in it get
  } cases[] = {
      {"no dump, no access time", FS_NODUMP_FL | FS_NOATIME_FL, 0},
      {"none, in a no-dump folder", 0, FS_NODUMP_FL},
  };
  for (const auto& c : cases) {
    const std::string folder = path(c.name);
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/doc.json";
    write_bytes(file, "old");
    ASSERT_TRUE(set_flags(file, c.file_flags) && set_flags(folder, c.folder_flags))
        << "the file system of " << root_ << " has no inode flags";

    ASSERT_EQ(error_of(write_file_atomically(file, "new")), "ok") << c.name;

    EXPECT_EQ(read_bytes(file), "new") << c.name;
    EXPECT_EQ(flags_of(file), c.file_flags) << c.name;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.json"});
  }
}

// --- a killed save -------------------------------------------------------------

// A save killed while it writes in place leaves the file cut; whatever next
// reads or writes the file first puts the old content back from the copy.
TEST_F(AtomicFileTest, KilledInPlaceSaveIsUndoneBeforeTheNextUse) {
  const std::string old_text = "{\"sections\": [\"the old text, whole\"]}";
  const std::string new_text(5000, 'n');
  const struct {
    const char* name;
    std::function<std::string(const std::string& file)> next_use;  // what it gives
    std::string expected;                                          // the file's text after it
  } cases[] = {
      {"read as text", [](const std::string& f) { return read_text_file(f).value(); }, old_text},
      {"read as bytes", [](const std::string& f) { return read_file_bytes(f).value(); }, old_text},
      {"read through a link", [this](const std::string&) { return read_text_file(path("link.json")).value(); },
       old_text},
      {"saved again",
       [](const std::string& f) { return write_file_atomically(f, "again").ok() ? read_bytes(f) : "failed"; },
       "again"},
  };
  for (const auto& c : cases) {
    const std::string file = path("doc.json");
    write_bytes(file, old_text);
    std::filesystem::create_hard_link(file, path("other-name.json"));
    std::filesystem::create_symlink("doc.json", path("link.json"));

    run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, new_text); });
    ASSERT_NE(read_bytes(file), old_text) << c.name << ": the kill left the file cut";
    ASSERT_NE(read_bytes(file), new_text);
    ASSERT_EQ(state_files().size(), 1u) << "the safety copy";

    EXPECT_EQ(c.next_use(file), c.expected) << c.name;
    EXPECT_EQ(read_bytes(file), c.expected) << c.name;
    EXPECT_EQ(read_bytes(path("other-name.json")), c.expected) << c.name;
    EXPECT_EQ(state_files(), std::vector<std::string>{}) << c.name;
    // Nothing is left to undo: the file stays as it is now.
    EXPECT_EQ(read_text_file(file).value(), c.expected) << c.name;
    for (const char* name : {"doc.json", "other-name.json", "link.json"}) std::filesystem::remove(path(name));
  }
}

// The copy belongs to the file it was made from: once another program has
// replaced that file at its name (a new inode), the copy is not put back
// there, but onto the file at its other name.
TEST_F(AtomicFileTest, CopyOfAReplacedFileIsNotPutBack) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  std::filesystem::create_hard_link(file, path("other-name.json"));
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });

  write_bytes(path("replacement"), "the other program's text");
  std::filesystem::rename(path("replacement"), file);

  EXPECT_EQ(read_text_file(file).value(), "the other program's text");
  ASSERT_EQ(state_files().size(), 1u);
  EXPECT_EQ(read_text_file(path("other-name.json")).value(), "old");
  EXPECT_EQ(state_files(), std::vector<std::string>{});
}

// Every name of a file finds its copy: a save killed through one hard link
// is undone by a read or a save through the other, and a save completed
// through the other is never undone later through the first.
TEST_F(AtomicFileTest, EveryHardLinkFindsTheCopy) {
  const std::string old_text = "{\"sections\": [\"the old text, whole\"]}";
  const struct {
    const char* name;
    std::function<std::string()> next_use;  // through b.json; what it gives
    std::string expected;                   // both names' text afterwards
  } cases[] = {
      {"read through the other name", [this] { return read_text_file(path("b.json")).value(); }, old_text},
      {"saved through the other name",
       [this] { return error_of(write_file_atomically(path("b.json"), "newer through b")); }, "newer through b"},
  };
  for (const auto& c : cases) {
    write_bytes(path("a.json"), old_text);
    std::filesystem::create_hard_link(path("a.json"), path("b.json"));
    run_killed_half_way(
        [&] { [[maybe_unused]] auto ignored = write_file_atomically(path("a.json"), std::string(5000, 'n')); });
    ASSERT_EQ(state_files().size(), 1u);

    const std::string given = c.next_use();
    EXPECT_TRUE(given == c.expected || given == "ok") << c.name << ": " << given.substr(0, 80);
    EXPECT_EQ(state_files(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(read_text_file(path("a.json")).value(), c.expected) << c.name;
    EXPECT_EQ(read_bytes(path("b.json")), c.expected) << c.name;
    std::filesystem::remove(path("a.json"));
    std::filesystem::remove(path("b.json"));
  }
}

// Another program that rewrote the file in place after the kill keeps its
// text; the copy's old text is set aside, and the one read that meets it
// says where.
TEST_F(AtomicFileTest, CopyOfAFileRewrittenSinceIsKeptAsideNotPutBack) {
  const std::string file = path("doc.json");
  write_bytes(file, "the old text");
  std::filesystem::create_hard_link(file, path("other-name.json"));
  const ino_t inode = status_of(file).st_ino;
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });

  write_bytes(file, "the other program's text");
  ASSERT_EQ(status_of(file).st_ino, inode);

  auto first = read_text_file(file);
  ASSERT_FALSE(first.ok());
  const std::string prefix =
      "a save of this file was interrupted and the file has been changed since, so its earlier text was not put "
      "back: it is kept in " +
      state_folder() + "/doc.json.";
  ASSERT_TRUE(first.error().starts_with(prefix)) << first.error();
  const std::string kept = first.error().substr(prefix.size() - std::string("doc.json.").size());
  EXPECT_TRUE(kept.ends_with(".old")) << kept;
  EXPECT_EQ(read_bytes(state_folder() + "/" + kept), "the old text");
  EXPECT_EQ(state_files(), std::vector<std::string>{kept});
  EXPECT_EQ(read_bytes(file), "the other program's text");

  EXPECT_EQ(read_text_file(file).value(), "the other program's text");
  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(path("other-name.json")), "new");
}

// A file on another drive at the same path, with the same inode number, is
// another file: the copy is not put back onto it. Two fresh tmpfs mounts at
// one folder, in a mount namespace of the test's own, give the same inode
// numbers to the same steps.
TEST_F(AtomicFileTest, CopyIsNotPutBackOntoAFileOfAnotherDrive) {
  const std::string drive = path("drive");
  std::filesystem::create_directory(drive);
  const std::string file = drive + "/doc.json";
  const std::string result = scratch::with_private_mounts([&]() -> std::string {
    const auto mount_new_drive = [&] { return ::mount("tmpfs", drive.c_str(), "tmpfs", 0, "mode=0755") == 0; };
    const auto make_document = [&](const std::string& text) {
      write_bytes(file, text);
      std::filesystem::create_hard_link(file, drive + "/other-name.json");
      return status_of(file);
    };
    if (!mount_new_drive()) return "cannot mount the first drive";
    const struct stat first = make_document("the first drive's old text");
    run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
    if (state_files().size() != 1) return "no copy kept";
    // Mounted over the first, which stays mounted, so its device number
    // is not given again.
    if (!mount_new_drive()) return "cannot mount the second drive";
    const struct stat second = make_document("the second drive's text");
    if (second.st_ino != first.st_ino || second.st_dev == first.st_dev) return "the drives differ in inode numbers";
    auto text = read_text_file(file);
    return text.ok() ? text.value() : text.error();
  });
  EXPECT_EQ(result, "the second drive's text");
}

// A copy that is not whole is never put back, and the file is not read as
// if nothing had happened: the error names the copy.
TEST_F(AtomicFileTest, DamagedCopyIsReportedNotPutBack) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  std::filesystem::create_hard_link(file, path("other-name.json"));
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
  const std::string cut = read_bytes(file);
  ASSERT_EQ(state_files().size(), 1u);
  const std::string copy = state_folder() + "/" + state_files()[0];
  std::filesystem::resize_file(copy, std::filesystem::file_size(copy) - 1);

  auto text = read_text_file(file);

  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "the copy kept by an interrupted save is damaged: " + copy);
  EXPECT_EQ(read_bytes(file), cut);
}

// Without a place for the copy there is no write in place: the save fails
// before the file changes.
TEST_F(AtomicFileTest, InPlaceSaveWithoutItsCopyFailsUntouched) {
  write_bytes(path("not-a-folder"), "");
  scratch::Env state_home("XDG_STATE_HOME", path("not-a-folder"));
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  std::filesystem::create_hard_link(file, path("other-name.json"));

  auto result = write_file_atomically(file, "new");

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "cannot keep a copy of the old content in " + path("not-a-folder") +
                                "/com.torvek.jottique: Not a directory (os error 20)");
  EXPECT_EQ(read_bytes(file), "old");
}

// The copies are documents' text: the state folder is narrowed to its owner
// alone, and one of another user is not used at all.
TEST_F(AtomicFileTest, StateFolderIsKeptPrivate) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  std::filesystem::create_hard_link(file, path("other-name.json"));
  std::filesystem::create_directories(state_folder());
  ::chmod(state_folder().c_str(), 0777);

  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(scratch::mode_of(state_folder()), 0700u);

  // The ordinary user's document, root's open state folder.
  scratch::open_to_ordinary_user(root_);
  scratch::open_to_ordinary_user(state_home_path_);
  scratch::give_to_ordinary_user(root_);
  scratch::give_to_ordinary_user(file);
  scratch::give_to_ordinary_user(path("other-name.json"));
  ::chmod(state_folder().c_str(), 0777);
  const std::string error = scratch::as_ordinary_user([&] { return error_of(write_file_atomically(file, "newer")); });
  if (::geteuid() == 0) {
    EXPECT_EQ(error, "cannot keep a copy of the old content: " + state_folder() + " belongs to another user (uid 0)");
    EXPECT_EQ(read_bytes(file), "new");
    EXPECT_EQ(state_files(), std::vector<std::string>{});
  }
}

// A lock that another program holds on the file (`flock -s`, which anyone
// who may read the file may take) holds up a save in place, or a read that
// has a copy to put back, a few seconds at most: then they say so, and the
// file is as it was.
TEST_F(AtomicFileTest, LockHeldByAnotherProgramIsWaitedForABoundedTime) {
  testing::set_lock_wait(std::chrono::milliseconds(200));
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  std::filesystem::create_hard_link(file, path("other-name.json"));
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
  const std::string cut = read_bytes(file);

  const int other_program = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other_program, 0);
  ASSERT_EQ(::flock(other_program, LOCK_SH), 0);
  auto read = read_text_file(file);
  auto saved = write_file_atomically(file, "new");
  ::close(other_program);

  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "another program is holding a lock on the file; try again once it has finished with it");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), read.error());
  EXPECT_EQ(read_bytes(file), cut);
  EXPECT_EQ(read_text_file(file).value(), "old");
  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(path("other-name.json")), "new");
}

// A copy that no longer applies never makes a file that this user may read
// but not write unreadable: the file is opened for writing only to put a
// copy back.
TEST_F(AtomicFileTest, StaleCopyLeavesAReadOnlyFileReadable) {
  scratch::open_to_ordinary_user(root_);
  scratch::give_to_ordinary_user(state_home_path_);
  const std::string folder = path("shared");
  std::filesystem::create_directory(folder);
  scratch::open_to_ordinary_user(folder);
  const std::string file = folder + "/doc.json";
  const struct {
    const char* name;
    std::function<void()> make_stale;  // as the file's owner
  } cases[] = {
      {"replaced by its owner",
       [&] {
         write_bytes(folder + "/new", "the owner's text");
         std::filesystem::rename(folder + "/new", file);
       }},
      {"rewritten whole by its owner", [&] { write_bytes(file, "the owner's text"); }},
  };
  for (const auto& c : cases) {
    // Another user's file that this user could write, saved in place.
    write_bytes(file, "the owner's text");
    ::chmod(file.c_str(), 0666);
    scratch::as_ordinary_user([&] {
      run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
      return std::string();
    });
    ASSERT_EQ(state_files().size(), 1u) << c.name;
    c.make_stale();
    ::chmod(file.c_str(), 0644);

    const std::string text = scratch::as_ordinary_user([&] {
      auto read = read_text_file(file);
      return read.ok() ? read.value() : read.error();
    });

    EXPECT_EQ(text, "the owner's text") << c.name;
    std::filesystem::remove(file);
    for (const std::string& name : state_files()) std::filesystem::remove(state_folder() + "/" + name);
  }
}

// --- temporary files -------------------------------------------------------

// Where the folder has unnamed files, a killed save leaves nothing there.
TEST_F(AtomicFileTest, KilledSaveLeavesNoNamedFile) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
  EXPECT_EQ(read_bytes(file), "old");
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"doc.json"});
}

// Without unnamed files, a save killed right after it made its named
// temporary leaves a file that the next save removes: the file was recorded
// before it was made.
TEST_F(AtomicFileTest, SaveKilledRightAfterMakingItsTemporaryLeavesNothing) {
  testing::set_unnamed_temporaries_allowed(false);
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  const auto kill_after_making = [&] {
    run_killed([] { testing::set_named_temporary_made_call([] { ::_exit(0); }); },
               [&] { [[maybe_unused]] auto ignored = write_file_atomically(file, "new"); });
  };
  kill_after_making();
  ASSERT_EQ(names_in(root_).size(), 2u) << "the temporary the kill left";

  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"doc.json"});
  EXPECT_EQ(state_files(), std::vector<std::string>{});

  // One that someone then fills with a text of theirs is theirs.
  kill_after_making();
  std::vector<std::string> second = names_in(root_);
  ASSERT_EQ(second.size(), 2u);
  std::erase(second, "doc.json");
  write_bytes(path(second[0]), "someone's text");
  ASSERT_TRUE(write_file_atomically(file, "newer").ok());
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{second[0], "doc.json"}));
  EXPECT_EQ(read_bytes(path(second[0])), "someone's text");
}

// A named temporary (here as without unnamed files) that a killed save left
// is removed by a later save in the folder; files of that shape that the
// program did not make are never touched, nor the temporary of a live save.
TEST_F(AtomicFileTest, OnlyTemporariesOfKilledSavesAreRemoved) {
  testing::set_unnamed_temporaries_allowed(false);
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  const std::vector<std::string> users_files = {".doc.json.tmp-abcdefghij", ".doc.json.tmp-kept"};
  for (const std::string& name : users_files) write_bytes(path(name), "the user's own file");
  const auto new_temporaries = [&](const std::string& prefix, const std::vector<std::string>& known) {
    std::vector<std::string> found;
    for (const std::string& name : names_in(root_)) {
      if (name.starts_with(prefix) && std::find(known.begin(), known.end(), name) == known.end()) {
        found.push_back(name);
      }
    }
    return found;
  };

  // A leftover whose file a user then replaced by one of theirs...
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'n')); });
  const std::vector<std::string> first = new_temporaries(".doc.json.tmp-", users_files);
  ASSERT_EQ(first.size(), 1u);
  write_bytes(path("users"), "the user's file under a leftover's name");
  std::filesystem::rename(path("users"), path(first[0]));
  // ...and one left as it was.
  std::vector<std::string> known = users_files;
  known.push_back(first[0]);
  run_killed_half_way([&] { [[maybe_unused]] auto ignored = write_file_atomically(file, std::string(5000, 'm')); });
  ASSERT_EQ(new_temporaries(".doc.json.tmp-", known).size(), 1u);

  // A live save of another file in the folder, stopped inside its write.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t live = ::fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    testing::set_atomic_write_call([&go](int fd, const void* data, std::size_t size) -> ssize_t {
      char c;
      [[maybe_unused]] ssize_t got = ::read(go[0], &c, 1);
      return ::write(fd, data, size);
    });
    ::_exit(write_file_atomically(path("live.json"), "live").ok() ? 0 : 1);
  }
  for (int wait = 0; wait < 500 && new_temporaries(".live.json.tmp-", {}).empty(); ++wait) ::usleep(10000);
  ASSERT_EQ(new_temporaries(".live.json.tmp-", {}).size(), 1u);

  ASSERT_TRUE(write_file_atomically(file, "new").ok());

  EXPECT_EQ(new_temporaries(".live.json.tmp-", {}).size(), 1u) << "the live save's temporary was removed";
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(live, &status, 0), live);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(go[0]);
  ::close(go[1]);

  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(read_bytes(path("live.json")), "live");
  std::vector<std::string> expected = {".doc.json.tmp-abcdefghij", ".doc.json.tmp-kept", first[0], "doc.json",
                                       "live.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(root_), expected);
  EXPECT_EQ(read_bytes(path(first[0])), "the user's file under a leftover's name");
  EXPECT_EQ(state_files(), std::vector<std::string>{});
}

struct InPlaceCase {
  const char* name;
  bool folder_writable;  // else a shared folder: root's, 0555
  bool others_file;      // else the ordinary user's own
  mode_t mode;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

class InPlaceForOrdinaryUser : public AtomicFileTest, public ::testing::WithParamInterface<InPlaceCase> {};

// A file the user may write but not replace (in a folder they may not
// write, or another user's) is written in place: same file, same owner.
TEST_P(InPlaceForOrdinaryUser, SavesAndKeepsTheFile) {
  const InPlaceCase& c = GetParam();
  if (c.others_file && ::geteuid() != 0) GTEST_SKIP() << "only root can set up another user's file";
  constexpr uid_t kOtherUser = 4321;
  scratch::open_to_ordinary_user(root_);
  scratch::give_to_ordinary_user(state_home_path_);
  const std::string folder = path("shared");
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/doc.json";
  write_bytes(file, "original text");
  if (c.others_file) {
    // In the user's group when the group may write.
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, (c.mode & 020) ? scratch::kOrdinaryGid : kOtherUser), 0);
  } else {
    scratch::give_to_ordinary_user(file);
  }
  ::chmod(file.c_str(), c.mode);
  if (c.folder_writable) scratch::give_to_ordinary_user(folder);
  ::chmod(folder.c_str(), c.folder_writable ? 0755 : 0555);
  const struct stat before = status_of(file);

  const std::string error = scratch::as_ordinary_user([&] { return error_of(write_file_atomically(file, "new")); });

  EXPECT_EQ(error, "ok");
  EXPECT_EQ(read_bytes(file), "new");
  const struct stat after = status_of(file);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.json"});
  EXPECT_EQ(state_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceForOrdinaryUser,
                         ::testing::Values(InPlaceCase{"SharedFolderOwnFile", false, false, 0644},
                                           InPlaceCase{"SharedFolderOthersFile", false, true, 0666},
                                           InPlaceCase{"OthersFileWritableByAll", true, true, 0646},
                                           InPlaceCase{"OthersFileWritableByGroup", true, true, 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, ReadOnlyFileStaysProtected) {
  scratch::open_to_ordinary_user(root_);
  write_bytes(path("ro.json"), "original");
  scratch::give_to_ordinary_user(path("ro.json"));
  ::chmod(path("ro.json").c_str(), 0444);
  const std::string error =
      scratch::as_ordinary_user([&] { return error_of(write_file_atomically(path("ro.json"), "new")); });
  EXPECT_EQ(error, "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(path("ro.json")), "original");
}

}  // namespace
}  // namespace jottique
