/*
 * These tests pin down how documents are read and saved. open_document must return the stored
 * bytes unchanged, and must refuse invalid UTF-8, anything that is not a regular file, and files
 * over 256 MiB, each with a fixed error text. save_document must create missing folders, write
 * exactly the content, write through symlinks without changing the mode, and leave the old file
 * byte-identical when it fails. Every path comes from path() under the fixture's scratch folder. A
 * test can swap the write call through set_atomic_write_call to make a save fail partway.
 */
#include "storage/document_files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ordinary_user.h"
#include "scratch_folder.h"
#include "storage/atomic_file_testing.h"

namespace jottique {
namespace {

using scratch::read_bytes;
using scratch::write_bytes;

class DocumentFilesTest : public scratch::ScratchTest {
 protected:
  void TearDown() override {
    // An empty call resets the write hook, so a failing write installed by one test cannot reach
    // the saves of the next test.
    testing::set_atomic_write_call({});
    ScratchTest::TearDown();
  }
};

// --- open_document ---------------------------------------------------------

struct StoredText {
  // Names the case in test names and in PrintTo.
  const char* name;
  std::string bytes;
};

// Prints only the name, so raw bytes such as a NUL never appear in test output.
void PrintTo(const StoredText& c, std::ostream* out) { *out << c.name; }

class OpenValidText : public DocumentFilesTest, public ::testing::WithParamInterface<StoredText> {};

// No normalizing is allowed: a byte order mark, CRLF, trailing blanks and a NUL must all come back
// as they were written.
TEST_P(OpenValidText, AnswersBytesExactlyAsStored) {
  write_bytes(path("doc"), GetParam().bytes);
  auto text = open_document(path("doc"));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), GetParam().bytes);
}

// The NulByte case passes an explicit length, because a plain literal would stop at the NUL and
// store only "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenValidText,
    ::testing::Values(StoredText{"Empty", ""},
                      StoredText{"ByteOrderMark", "\xEF\xBB\xBF{\"version\":\"1.0\"}"},
                      StoredText{"CrLf", "line one\r\nline two\r\n"},
                      StoredText{"TrailingBlanks", "text \t\n\n  "},
                      StoredText{"NonAscii", "Grüße, 日本語, 🙂"},
                      StoredText{"NulByte", std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

class OpenInvalidUtf8 : public DocumentFilesTest, public ::testing::WithParamInterface<StoredText> {};

// Each case is broken in a different way, yet all must give this one message.
TEST_P(OpenInvalidUtf8, FailsWithUtf8Cause) {
  write_bytes(path("doc"), GetParam().bytes);
  auto text = open_document(path("doc"));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Failed to read file: stream did not contain valid UTF-8");
}

// The cases are a lead byte without continuations, a stray continuation, an overlong form, a
// surrogate, a sequence cut off at the end, and a code point above the Unicode maximum.
INSTANTIATE_TEST_SUITE_P(Cases, OpenInvalidUtf8,
                         ::testing::Values(StoredText{"Latin1", "caf\xE9 au lait"},
                                           StoredText{"LoneContinuation", "a\x80"},
                                           StoredText{"Overlong", "\xC0\xAF"},
                                           StoredText{"Surrogate", "\xED\xA0\x80"},
                                           StoredText{"Truncated", "end \xE2\x82"},
                                           StoredText{"AboveMaximum", "\xF4\x90\x80\x80"}),
                         [](const auto& info) { return std::string(info.param.name); });

// OS errors read as the system text plus "(os error N)". An empty path counts as a missing file.
TEST_F(DocumentFilesTest, OpenFailures) {
  std::filesystem::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {path("missing.json"), "Failed to read file: No such file or directory (os error 2)"},
      {path("folder"), "Failed to read file: Is a directory (os error 21)"},
      // Neither may block: a FIFO without a writer, a device.
      {path("pipe"), "Failed to read file: not a regular file"},
      {"/dev/zero", "Failed to read file: not a regular file"},
      {"", "Failed to read file: No such file or directory (os error 2)"},
  };
  // ASSERT stops at the first path that opens. Streaming c.path names the failing case.
  for (const auto& c : cases) {
    auto text = open_document(c.path);
    ASSERT_FALSE(text.ok()) << c.path;
    EXPECT_EQ(text.error(), c.error) << c.path;
  }
}

// Root skips permission bits, so the open runs as the ordinary user against a file with mode 0.
TEST_F(DocumentFilesTest, OpenWithoutAccess) {
  scratch::open_to_ordinary_user(root_);
  write_bytes(path("secret"), "x");
  scratch::give_to_ordinary_user(path("secret"));
  ::chmod(path("secret").c_str(), 0);
  const std::string error = scratch::as_ordinary_user([&] {
    auto text = open_document(path("secret"));
    // A successful read gets a prefix, so its content can never equal the expected error.
    return text.ok() ? "read: " + text.value() : text.error();
  });
  EXPECT_EQ(error, "Failed to read file: Permission denied (os error 13)");
}

// A file no note document reaches is refused before anything is read: a
// gigabyte of NUL bytes is valid UTF-8 and would be held in memory many times.
TEST_F(DocumentFilesTest, OpenRefusesAFileTooLargeForANoteDocument) {
  const std::string huge = path("huge.json");
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // 256 << 20 is 268435456, so this file is one byte over the limit. ftruncate leaves it sparse.
  ASSERT_EQ(::ftruncate(fd, (off_t{256} << 20) + 1), 0);  // sparse: takes no disk
  ::close(fd);
  auto text = open_document(huge);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Failed to read file: file is too large (more than 256 MiB)");
}

// --- save_document ---------------------------------------------------------

// Saved, it would be a document the program refuses to open: refused, and
// nothing changes.
TEST_F(DocumentFilesTest, SaveRefusesATextLargerThanOpenTakes) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  // The save limit matches the open limit: 268435457 spaces are one byte too many.
  auto saved = save_document(file, std::string((std::size_t{256} << 20) + 1, ' '));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "Failed to write file: the document is larger than 256 MiB, more than the program opens. The file was "
            "not changed.");
  // The refusal happens before the old file is touched.
  EXPECT_EQ(read_bytes(file), "old");
}

TEST_F(DocumentFilesTest, SaveCreatesMissingFolders) {
  const std::string file = path("a/b/c/notes.json");
  ASSERT_TRUE(save_document(file, "{}").ok());
  EXPECT_EQ(read_bytes(file), "{}");
}

// A path ending in a separator names a folder, which cannot be written as a
// file; its parent is the folder above, so the named folder is not created
// by a save that fails anyway.
TEST_F(DocumentFilesTest, SaveToAPathEndingInASeparatorCreatesOnlyItsParent) {
  auto saved = save_document(path("fresh/sub/"), "x");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to write file: Is a directory (os error 21)");
  // Only the parent is made, and here that is fresh.
  EXPECT_TRUE(std::filesystem::is_directory(path("fresh")));
  EXPECT_FALSE(std::filesystem::exists(path("fresh/sub")));
}

TEST_F(DocumentFilesTest, SaveBareFileNameWritesIntoCurrentFolder) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  auto saved = save_document("notes.json", "x");
  // The working folder is restored before the ASSERT, because a failed ASSERT returns at once and
  // would leave later tests in the scratch folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(path("notes.json")), "x");
}

TEST_F(DocumentFilesTest, SaveWritesExactlyTheContent) {
  const std::string file = path("doc.json");
  // The longest content goes first, so each later, shorter save proves the old tail was cut off.
  // The file_size check catches any bytes left over.
  const std::string cases[] = {"a much longer old content, longer than the rest", "short", "",
                               "\xEF\xBB\xBF" "crlf\r\nkept\r\n", "no final line end"};
  for (const std::string& content : cases) {
    ASSERT_TRUE(save_document(file, content).ok());
    EXPECT_EQ(read_bytes(file), content);
    EXPECT_EQ(std::filesystem::file_size(file), content.size());
    auto back = open_document(file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), content);
  }
  // No temporary or backup file may remain next to the document.
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"doc.json"});
}

TEST_F(DocumentFilesTest, SaveKeepsModeAndLink) {
  write_bytes(path("real.json"), "old");
  ::chmod(path("real.json").c_str(), 0600);
  std::filesystem::create_symlink("real.json", path("link.json"));
  // The save follows the link: the link stays a link, and the target gets the new bytes with its
  // 0600 mode unchanged.
  ASSERT_TRUE(save_document(path("link.json"), "new").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.json")));
  EXPECT_EQ(read_bytes(path("real.json")), "new");
  EXPECT_EQ(scratch::mode_of(path("real.json")), 0600u);
}

TEST_F(DocumentFilesTest, SaveFailures) {
  write_bytes(path("file"), "I am a file");
  std::filesystem::create_directory(path("folder"));
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {path("file/sub/doc.json"), "Failed to create directory: Not a directory (os error 20)"},
      {path("folder"), "Failed to write file: Is a directory (os error 21)"},
      {path("folder/"), "Failed to write file: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto saved = save_document(c.path, "content");
    ASSERT_FALSE(saved.ok()) << c.path;
    EXPECT_EQ(saved.error(), c.error) << c.path;
  }
  // A failed save must not disturb the file that stood where a folder was needed.
  EXPECT_EQ(read_bytes(path("file")), "I am a file");
}

TEST_F(DocumentFilesTest, SaveFailingHalfWayLeavesOriginalByteIdentical) {
  const std::string file = path("notes/doc.json");
  ASSERT_TRUE(save_document(file, "{\r\n  \"sections\": [\"one\", \"two\"]\r\n}").ok());
  const std::string original = read_bytes(file);

  int calls = 0;
  // The first call writes half of what it is given. If the 16-byte text arrives in one call, 8
  // bytes go out, and the next call fails with ENOSPC.
  testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++calls == 1) return ::write(fd, data, size / 2);
    errno = ENOSPC;
    return -1;
  });
  auto saved = save_document(file, "{\"sections\": []}");

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to write file: No space left on device (os error 28)");
  // The document must still hold the first save's CRLF text. The folder must hold no partial file.
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_EQ(names_in(path("notes")), std::vector<std::string>{"doc.json"});
}

// A shared folder: the user may write the document but not the folder, so
// it is saved in place; a folder inside it still cannot be made.
TEST_F(DocumentFilesTest, SaveIntoReadOnlyFolderWritesInPlace) {
  scratch::open_to_ordinary_user(root_);
  scratch::give_to_ordinary_user(state_home_path_);
  std::filesystem::create_directory(path("locked"));
  write_bytes(path("locked/doc.json"), "original");
  // The ordinary user owns the folder and the file, but mode 0555 then stops any entry from being
  // created or renamed in the folder.
  scratch::give_to_ordinary_user(path("locked"));
  scratch::give_to_ordinary_user(path("locked/doc.json"));
  ::chmod(path("locked").c_str(), 0555);
  // Turns an Outcome into "ok" or its error text, so the child step can return a plain string.
  const auto error_of = [](const Outcome<void>& result) { return result.ok() ? "ok" : result.error(); };
  const std::string saved = scratch::as_ordinary_user([&] { return error_of(save_document(path("locked/doc.json"), "new")); });
  EXPECT_EQ(saved, "ok");
  EXPECT_EQ(read_bytes(path("locked/doc.json")), "new");
  // An in-place write leaves no second name in the folder.
  EXPECT_EQ(names_in(path("locked")), std::vector<std::string>{"doc.json"});

  const std::string nested =
      scratch::as_ordinary_user([&] { return error_of(save_document(path("locked/new/doc.json"), "x")); });
  // A missing subfolder needs a new entry in the read-only folder, so creating it fails with
  // EACCES.
  EXPECT_EQ(nested, "Failed to create directory: Permission denied (os error 13)");
}

}  // namespace
}  // namespace jottique
