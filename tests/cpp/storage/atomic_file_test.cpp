#include "storage/atomic_file.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ordinary_user.h"
#include "scratch_folder.h"
#include "storage/atomic_file_testing.h"

namespace jottique {
namespace {

using scratch::read_bytes;
using scratch::write_bytes;

class AtomicFileTest : public scratch::ScratchTest {
 protected:
  void TearDown() override {
    testing::set_atomic_write_call({});
    ScratchTest::TearDown();
  }
};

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

TEST_F(AtomicFileTest, PrivateModeNarrowsAnExistingFile) {
  const struct {
    mode_t existing;
    mode_t requested;
    mode_t expected;
  } cases[] = {
      {0644, 0600, 0600}, {0666, 0600, 0600}, {0700, 0600, 0700}, {0640, 0644, 0640}, {0664, 0644, 0664},
  };
  for (const auto& c : cases) {
    const std::string file = path("f");
    write_bytes(file, "old");
    ::chmod(file.c_str(), c.existing);
    ASSERT_TRUE(write_file_atomically(file, "new", c.requested).ok());
    EXPECT_EQ(scratch::mode_of(file), c.expected) << std::oct << c.existing << " " << c.requested;
    std::filesystem::remove(file);
  }
}

TEST_F(AtomicFileTest, LongestFileNameStillWorks) {
  const std::string file = path(std::string(255, 'n'));
  write_bytes(file, "old");
  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(names_in(root_).size(), 1u);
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

TEST_F(AtomicFileTest, WriteFailingHalfWayLeavesOriginalAndNoTemporaryFile) {
  const std::string file = path("doc.json");
  const std::string original = "{\"version\":\"1.0\",\"sections\":[]}\r\n\xEF\xBB\xBF tail";
  write_bytes(file, original);

  // The first call writes a few bytes, the next one fails: a full disk.
  int calls = 0;
  testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++calls == 1) return ::write(fd, data, size < 4 ? size : 4);
    errno = ENOSPC;
    return -1;
  });
  auto result = write_file_atomically(file, std::string(100000, 'n'));

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No space left on device (os error 28)");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"doc.json"}));
}

// A save killed before its rename leaves its temporary file; the next save
// of the same file removes it, but never one that a live writer holds.
TEST_F(AtomicFileTest, LeftoversOfKilledSavesAreRemovedButLiveOnesKept) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  write_bytes(path(".doc.json.tmp-abcdefghij"), "half");
  write_bytes(path(".doc.json.tmp-kept"), "not ours: other suffix length");
  write_bytes(path(".other.json.tmp-abcdefghij"), "another file's");
  const std::string held = path(".doc.json.tmp-0123456789");
  write_bytes(held, "being written");
  const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held_fd, 0);
  ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

  ASSERT_TRUE(write_file_atomically(file, "new").ok());
  ::close(held_fd);

  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{".doc.json.tmp-0123456789", ".doc.json.tmp-kept",
                                                         ".other.json.tmp-abcdefghij", "doc.json"}));
}

TEST_F(AtomicFileTest, InterruptedAndShortWritesAreContinued) {
  int calls = 0;
  testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, size < 3 ? size : 3);
  });
  ASSERT_TRUE(write_file_atomically(path("f"), "0123456789").ok());
  EXPECT_EQ(read_bytes(path("f")), "0123456789");
}

// Run as an ordinary user: root is bound by no permission.
std::string error_of(const Outcome<void>& result) { return result.ok() ? "ok" : result.error(); }

TEST_F(AtomicFileTest, ReadOnlyFolderFailsAndLeavesOriginal) {
  scratch::open_to_ordinary_user(root_);
  std::filesystem::create_directory(path("locked"));
  write_bytes(path("locked/doc.json"), "original");
  scratch::give_to_ordinary_user(path("locked"));
  scratch::give_to_ordinary_user(path("locked/doc.json"));
  ::chmod(path("locked").c_str(), 0555);

  const std::string error = scratch::as_ordinary_user(
      [&] { return error_of(write_file_atomically(path("locked/doc.json"), "new content")); });

  EXPECT_EQ(error, "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(path("locked/doc.json")), "original");
  EXPECT_EQ(names_in(path("locked")), std::vector<std::string>{"doc.json"});
}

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
