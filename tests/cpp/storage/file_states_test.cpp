// A save never writes over what another program wrote to the document since
// this run last read or wrote it, and never mistakes its own writes, a touch
// or the same bytes written again for such a change.

#include "storage/file_states.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ordinary_user.h"
#include "scratch_folder.h"
#include "storage/atomic_file_testing.h"
#include "storage/document_files.h"

namespace jottique {
namespace {

using scratch::read_bytes;
using scratch::write_bytes;

const std::string kOurs = "{\"sections\": [\"ours\"]}";
const std::string kMine = "{\"sections\": [\"ours\", \"mine\"]}";
// As long as kOurs: only the bytes tell them apart.
const std::string kTheirs = "{\"sections\": [\"them\"]}";
const std::string kRefused = "Failed to write file: " + std::string(kChangedByAnotherProgram);

std::string error_of(const Outcome<void>& result) { return result.ok() ? "ok" : result.error(); }

void set_times(const std::string& file, time_t modified) {
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void rename_over(const std::string& file, const std::string& bytes) {
  write_bytes(file + ".new", bytes);
  ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
}

// A step in a process of its own, as a second window of the program is.
void in_another_process(const std::function<bool()>& step) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(step() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// How this run came to know the file, and the route its saves take there.
enum class Known { opened, saved };
enum class Route { rename, in_place };  // in place: the document has a second hard link

struct OtherChange {
  const char* name;
  std::function<void(const std::string& file)> act;
  bool refused;
};

void PrintTo(const OtherChange& c, std::ostream* out) { *out << c.name; }

const OtherChange kOtherChanges[] = {
    {"Nothing", [](const std::string&) {}, false},
    {"TouchedSameBytes", [](const std::string& file) { set_times(file, 1'000'000'000); }, false},
    {"RewrittenSameBytes", [](const std::string& file) { write_bytes(file, kOurs); }, false},
    {"ReplacedByRenameSameBytes", [](const std::string& file) { rename_over(file, kOurs); }, false},
    {"Deleted", [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); }, false},
    {"ChangedSameSize", [](const std::string& file) { write_bytes(file, kTheirs); }, true},
    {"ChangedLonger", [](const std::string& file) { write_bytes(file, kOurs + "\n"); }, true},
    {"ChangedWithItsTimesPutBack",
     [](const std::string& file) {
       struct stat before {};
       ::stat(file.c_str(), &before);
       write_bytes(file, kTheirs);
       const timespec times[2] = {before.st_atim, before.st_mtim};
       ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
     },
     true},
    {"ReplacedByRenameOtherBytes", [](const std::string& file) { rename_over(file, kTheirs); }, true},
    {"SavedBySecondWindow",
     [](const std::string& file) { in_another_process([&] { return save_document(file, kTheirs).ok(); }); }, true},
    {"ReplacedByFolder",
     [](const std::string& file) {
       ASSERT_EQ(::unlink(file.c_str()), 0);
       ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
     },
     true},
};

class FileStatesTest : public scratch::ScratchTest {
 protected:
  void TearDown() override {
    testing::set_atomic_write_call({});
    ScratchTest::TearDown();
  }

  // The document holding kOurs, known to this run as `known`, saved by `route`.
  std::string known_document(Known known, Route route) {
    const std::string file = path("notes.json");
    write_bytes(file, known == Known::opened ? kOurs : "{}");
    if (route == Route::in_place) {
      EXPECT_EQ(::link(file.c_str(), path("same-notes.json").c_str()), 0);
    }
    if (known == Known::opened) EXPECT_TRUE(open_document(file).ok());
    else EXPECT_EQ(error_of(save_document(file, kOurs)), "ok");
    return file;
  }
};

class SaveAfterOtherChange
    : public FileStatesTest,
      public ::testing::WithParamInterface<std::tuple<OtherChange, Known, Route>> {};

TEST_P(SaveAfterOtherChange, WritesOnlyOverOurVersion) {
  const auto& [change, known, route] = GetParam();
  const std::string file = known_document(known, route);
  change.act(file);
  struct stat left {};
  const bool file_left = ::stat(file.c_str(), &left) == 0 && S_ISREG(left.st_mode);
  const std::string theirs = file_left ? read_bytes(file) : "";

  const std::string saved = error_of(save_document(file, kMine));

  if (change.refused) {
    EXPECT_EQ(saved, kRefused);
    if (file_left) {
      EXPECT_EQ(read_bytes(file), theirs);
    }
    // And again at the next change: the other version stays until the user acts.
    EXPECT_EQ(error_of(save_document(file, kMine + " ")), kRefused);
  } else {
    EXPECT_EQ(saved, "ok");
    EXPECT_EQ(read_bytes(file), kMine);
    // Our own save never stops the next one.
    EXPECT_EQ(error_of(save_document(file, kOurs)), "ok");
    EXPECT_EQ(read_bytes(file), kOurs);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAfterOtherChange,
                         ::testing::Combine(::testing::ValuesIn(kOtherChanges),
                                            ::testing::Values(Known::opened, Known::saved),
                                            ::testing::Values(Route::rename, Route::in_place)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Known::opened ? "AfterOpen" : "AfterSave") +
                                  (std::get<2>(info.param) == Route::rename ? "ByRename" : "InPlace");
                         });

TEST_F(FileStatesTest, APathNeverReadOrWrittenIsWritten) {
  const std::string file = path("chosen.json");
  write_bytes(file, kTheirs);
  EXPECT_EQ(error_of(save_document(file, kMine)), "ok");
  EXPECT_EQ(read_bytes(file), kMine);
}

// Save As: the user chose the path in the dialog, which asked before replacing.
TEST_F(FileStatesTest, AChosenPathIsWrittenOverAnotherProgramsChange) {
  const std::string file = known_document(Known::opened, Route::rename);
  write_bytes(file, kTheirs);
  EXPECT_EQ(error_of(save_document(file, kMine, Replacing::whatever_is_there)), "ok");
  EXPECT_EQ(read_bytes(file), kMine);
  EXPECT_EQ(error_of(save_document(file, kOurs)), "ok");
}

TEST_F(FileStatesTest, OpeningAgainTakesTheOtherVersionAsOurs) {
  const std::string file = known_document(Known::saved, Route::rename);
  write_bytes(file, kTheirs);
  ASSERT_EQ(error_of(save_document(file, kMine)), kRefused);
  ASSERT_TRUE(open_document(file).ok());
  EXPECT_EQ(error_of(save_document(file, kMine)), "ok");
  EXPECT_EQ(read_bytes(file), kMine);
}

// A save that fails half-way leaves (or puts back) our version, time stamps
// changed: the next save goes through, on both routes.
TEST_F(FileStatesTest, AFailedSaveDoesNotStopTheNext) {
  for (Route route : {Route::rename, Route::in_place}) {
    SCOPED_TRACE(route == Route::rename ? "by rename" : "in place");
    const std::string file = known_document(Known::opened, route);
    int calls = 0;
    testing::set_atomic_write_call([&calls](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++calls == 1) return ::write(fd, data, size / 2);
      errno = ENOSPC;
      return -1;
    });
    EXPECT_NE(error_of(save_document(file, kMine + std::string(4096, ' '))), "ok");
    testing::set_atomic_write_call({});
    EXPECT_EQ(read_bytes(file), kOurs);
    EXPECT_EQ(error_of(save_document(file, kMine)), "ok");
    EXPECT_EQ(read_bytes(file), kMine);
    ::unlink(file.c_str());
    ::unlink(path("same-notes.json").c_str());
  }
}

// What cannot be read to compare counts as changed: no guess.
TEST_F(FileStatesTest, AFileThatCannotBeReadCountsAsChanged) {
  scratch::open_to_ordinary_user(root_);
  const std::string file = known_document(Known::opened, Route::rename);
  scratch::give_to_ordinary_user(file);
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);  // the same bytes, unreadable
  EXPECT_EQ(scratch::as_ordinary_user([&] { return error_of(save_document(file, kMine)); }), kRefused);
  EXPECT_EQ(read_bytes(file), kOurs);
}

}  // namespace
}  // namespace jottique
