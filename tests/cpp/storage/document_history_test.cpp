/*
 * Tests the per-application record of recently used documents and of the last one opened, kept as
 * two files under the config folder that the scratch fixture redirects. Adding writes a JSON
 * array, newest first, capped at ten, where re-adding a path already stored moves it to the front.
 * Getting leaves out paths that no longer exist but never rewrites the file. A malformed list is
 * reported by the getter, and the next add replaces it. The last-opened path is stored as given
 * and read back trimmed, and all stored files are owner-only and size-checked before reading.
 */
#include "storage/document_history.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace jottique {
namespace {

using scratch::read_bytes;
using scratch::write_bytes;
using Paths = std::vector<std::string>;

// Each test gets a fresh scratch folder with XDG_CONFIG_HOME pointing inside it, so the helpers
// below build paths from app_folder().
class HistoryTest : public scratch::ScratchTest {
 protected:
  // The folder name in app_folder() is written out separately in ScratchTest, so changing this
  // identifier needs the same change there.
  std::string app = "com.torvek.jottique";  // the application identifier

  std::string recent_file() const { return app_folder() + "/recent_files.json"; }
  std::string last_opened_file() const { return app_folder() + "/last_opened.txt"; }

  // A document that exists, so get_recent_files keeps it.
  std::string document(const std::string& name) {
    // Only existence matters to the recent-files filter; the bytes are arbitrary.
    write_bytes(path(name), "{}");
    return path(name);
  }

  // A failed ASSERT here ends only this helper; the test records the failure and goes on.
  void add(const std::string& p) { ASSERT_TRUE(add_recent_file(app, p).ok()); }

  Paths recent() {
    auto list = get_recent_files(app);
    EXPECT_TRUE(list.ok()) << list.error();
    // On error this answers an empty list, so the caller's comparison fails instead of reading
    // value() from an error.
    return list ? list.value() : Paths{};
  }

  void store_recent(const std::string& text) {
    // Writing hand-made text skips add_recent_file, which is what would otherwise create the
    // folder.
    std::filesystem::create_directories(app_folder());
    write_bytes(recent_file(), text);
  }
};

TEST_F(HistoryTest, NothingStoredYet) {
  EXPECT_EQ(recent(), Paths{});
  auto last = get_last_opened_file(app);
  ASSERT_TRUE(last.ok());
  EXPECT_FALSE(last.value().has_value());
  // path("config") is the XDG_CONFIG_HOME folder itself, so its absence shows neither getter
  // created anything.
  EXPECT_FALSE(std::filesystem::exists(path("config"))) << "getters never create the folder";
}

TEST_F(HistoryTest, FirstAddCreatesFolderAndExactFile) {
  add("/home/u/notes.json");
  EXPECT_EQ(scratch::mode_of(app_folder()), 0700u);
  // The exact form has a two-space indent, one entry per line and no trailing newline.
  EXPECT_EQ(read_bytes(recent_file()), "[\n  \"/home/u/notes.json\"\n]");
}

TEST_F(HistoryTest, FileFormEscapesOnlyWhatJsonRequires) {
  add("C:\\Notes\\a.json");
  add("/tmp/Grüße \"quoted\"\t\x01.json");
  EXPECT_EQ(read_bytes(recent_file()),
            "[\n"
            "  \"/tmp/Grüße \\\"quoted\\\"\\t\\u0001.json\",\n"
            "  \"C:\\\\Notes\\\\a.json\"\n"
            "]");
}

TEST_F(HistoryTest, AddingAnExistingEntryMovesItToTheFront) {
  const std::string a = document("a"), b = document("b"), c = document("c"), d = document("d");
  for (const auto& p : {a, b, c, d}) add(p);
  EXPECT_EQ(recent(), (Paths{d, c, b, a}));
  // b jumps to the front while d, c and a keep their relative order.
  add(b);  // third in the list
  EXPECT_EQ(recent(), (Paths{b, d, c, a}));
}

TEST_F(HistoryTest, EleventhEntryDropsTheOldest) {
  Paths added;
  // This adds doc0 through doc10; after the cap the list runs from doc10 down to doc1, and doc0 is
  // gone.
  for (int i = 0; i < 11; ++i) {
    added.push_back(document("doc" + std::to_string(i)));
    add(added.back());
  }
  const Paths list = recent();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), added[10]);
  EXPECT_EQ(list.back(), added[1]);
  // Parsing the file directly shows the cap is applied to what is stored, not only to what
  // get_recent_files shows.
  auto stored = parse_recent_files(read_bytes(recent_file()));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value().size(), 10u);
}

TEST_F(HistoryTest, PathsAreComparedByExactBytes) {
  add("C:\\Notes\\a.json");
  add("c:\\notes\\A.json");
  add("/x/");
  add("/x");
  auto stored = parse_recent_files(read_bytes(recent_file()));
  ASSERT_TRUE(stored.ok());
  // Case and a trailing slash both make a distinct entry, so all four survive, newest first.
  EXPECT_EQ(stored.value(), (Paths{"/x", "/x/", "c:\\notes\\A.json", "C:\\Notes\\a.json"}));
}

TEST_F(HistoryTest, VanishedFilesAreLeftOutButKept) {
  const std::string kept = document("kept.json"), gone = document("gone.json");
  add(gone);
  add(kept);
  std::filesystem::remove(gone);
  EXPECT_EQ(recent(), Paths{kept});
  const std::string file_before = read_bytes(recent_file());
  EXPECT_NE(file_before.find("gone.json"), std::string::npos);

  write_bytes(gone, "back again");
  // The entry reappears in its stored place, which proves it was kept in the file while hidden.
  EXPECT_EQ(recent(), (Paths{kept, gone}));
  EXPECT_EQ(read_bytes(recent_file()), file_before) << "get_recent_files never rewrites the file";
}

TEST_F(HistoryTest, FoldersCountAsExistingAndDuplicatesAreAnsweredAsStored) {
  std::filesystem::create_directory(path("folder"));
  const std::string doc = document("doc");
  // A folder counts as existing and the duplicate comes back twice, because the getter filters
  // without removing duplicates; only /missing is dropped.
  store_recent("[\"" + path("folder") + "\", \"" + doc + "\", \"" + doc + "\", \"/missing\"]");
  EXPECT_EQ(recent(), (Paths{path("folder"), doc, doc}));
}

struct MalformedCase {
  const char* name;
  std::string text;
  std::string get_error;
};

// gtest then names a failing case by its name instead of dumping its bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedRecentFile : public HistoryTest, public ::testing::WithParamInterface<MalformedCase> {};

// A failed get leaves the bad file byte for byte, and add then ignores its content and writes a
// one-entry list.
TEST_P(MalformedRecentFile, GetReportsAndAddStartsAfresh) {
  store_recent(GetParam().text);
  auto list = get_recent_files(app);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), GetParam().get_error);
  EXPECT_EQ(read_bytes(recent_file()), GetParam().text) << "a failed get changes nothing";

  add("/new.json");
  EXPECT_EQ(read_bytes(recent_file()), "[\n  \"/new.json\"\n]");
}

// Errors of type carry the parser's line and column. Syntax errors share one text that differs
// only in position. Input that is not valid UTF-8 fails earlier, at reading, hence the "Failed to
// read" prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecentFile,
    ::testing::Values(
        MalformedCase{"Object", "{\"a\": 1}",
                      "Failed to parse recent files: invalid type: map, expected a sequence at line 1 column 1"},
        MalformedCase{"Numbers", "[1, 2]",
                      "Failed to parse recent files: invalid type: integer `1`, expected a string at line 1 column 3"},
        MalformedCase{"NestedArray", "[\n  \"/a\",\n  [\"/b\"]\n]",
                      "Failed to parse recent files: invalid type: sequence, expected a string at line 3 column 3"},
        MalformedCase{"Null", "null",
                      "Failed to parse recent files: invalid type: null, expected a sequence at line 1 column 4"},
        MalformedCase{"Empty", "",
                      "Failed to parse recent files: parse error at line 1, column 1: syntax error while parsing "
                      "value - unexpected end of input; expected '[', '{', or a literal"},
        MalformedCase{"Truncated", "[\n  \"/a\",\n",
                      "Failed to parse recent files: parse error at line 3, column 1: syntax error while parsing "
                      "value - unexpected end of input; expected '[', '{', or a literal"},
        MalformedCase{"TrailingText", "[] x",
                      "Failed to parse recent files: parse error at line 1, column 4: syntax error while parsing "
                      "value - invalid literal; last read: '[] x'; expected end of input"},
        MalformedCase{"NotUtf8", "[\"caf\xE9\"]",
                      "Failed to read recent files: stream did not contain valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a folder at the file's path, both the reader and the writer fail and pass on the system's
// error text.
TEST_F(HistoryTest, RecentFileThatIsAFolder) {
  std::filesystem::create_directories(recent_file());
  auto list = get_recent_files(app);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "Failed to read recent files: Is a directory (os error 21)");
  auto added = add_recent_file(app, "/a");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "Failed to save recent files: Is a directory (os error 21)");
}

TEST_F(HistoryTest, WritersReportAFolderThatCannotBeCreated) {
  // A plain file where the config folder belongs stops both writers before they touch their own
  // files.
  write_bytes(path("config"), "a file where the folder should be");
  auto added = add_recent_file(app, "/a");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "Failed to create config dir: Not a directory (os error 20)");
  auto saved = save_last_opened_file(app, "/a");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to create config dir: Not a directory (os error 20)");
}

// --- last opened -----------------------------------------------------------

TEST_F(HistoryTest, LastOpenedIsStoredAsGiven) {
  const std::string doc = document("my notes.json");
  ASSERT_TRUE(save_last_opened_file(app, doc).ok());
  EXPECT_EQ(read_bytes(last_opened_file()), doc);
  EXPECT_EQ(get_last_opened_file(app).value(), doc);

  // Whitespace and a newline are saved untouched; only reading trims.
  ASSERT_TRUE(save_last_opened_file(app, "  " + doc + "\n").ok());
  EXPECT_EQ(read_bytes(last_opened_file()), "  " + doc + "\n") << "stored untrimmed";
}

TEST_F(HistoryTest, LastOpenedIsReadTrimmed) {
  const std::string doc = document("with blank inside.json");
  // The last case wraps the path in multi-byte sequences, and trimming removes them too, so it is
  // not limited to ASCII characters.
  const std::string stored[] = {doc + "\r\n", "\t " + doc + "  \n\n", "\xC2\xA0" + doc + "\xE3\x80\x80"};
  for (const std::string& text : stored) {
    std::filesystem::create_directories(app_folder());
    write_bytes(last_opened_file(), text);
    auto last = get_last_opened_file(app);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.value(), doc) << text;
  }
}

TEST_F(HistoryTest, LastOpenedAnswersNothing) {
  std::filesystem::create_directories(app_folder());
  // An empty file, one holding only whitespace and one naming a missing file all answer ok with no
  // value, not an error.
  for (const std::string text : {"", " \r\n\t", "/no/such/file.json"}) {
    write_bytes(last_opened_file(), text);
    auto last = get_last_opened_file(app);
    ASSERT_TRUE(last.ok());
    EXPECT_FALSE(last.value().has_value()) << text;
  }
  // Saving an empty path writes a zero-byte file, which reads back as nothing.
  ASSERT_TRUE(save_last_opened_file(app, "").ok());
  EXPECT_EQ(std::filesystem::file_size(last_opened_file()), 0u);
  EXPECT_FALSE(get_last_opened_file(app).value().has_value());
}

TEST_F(HistoryTest, LastOpenedFailures) {
  std::filesystem::create_directories(app_folder());
  // Invalid UTF-8 is an error, unlike an empty or dangling entry.
  write_bytes(last_opened_file(), "/tmp/caf\xE9");
  auto last = get_last_opened_file(app);
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error(), "Failed to read last opened: stream did not contain valid UTF-8");

  std::filesystem::remove(last_opened_file());
  std::filesystem::create_directory(last_opened_file());
  auto saved = save_last_opened_file(app, "/a");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to save last opened: Is a directory (os error 21)");
}

TEST_F(HistoryTest, NonAsciiPathsRoundTrip) {
  const std::string doc = document("Grüße-日本.json");
  add(doc);
  ASSERT_TRUE(save_last_opened_file(app, doc).ok());
  EXPECT_EQ(recent(), Paths{doc});
  EXPECT_EQ(get_last_opened_file(app).value(), doc);
  EXPECT_NE(read_bytes(recent_file()).find("Grüße-日本"), std::string::npos);
}

// --- the files themselves ----------------------------------------------------

TEST_F(HistoryTest, FilesAreTheOwnersAlone) {
  add("/a.json");
  ASSERT_TRUE(save_last_opened_file(app, "/a.json").ok());
  // Both files are created readable and writable by the owner alone.
  EXPECT_EQ(scratch::mode_of(recent_file()), 0600u);
  EXPECT_EQ(scratch::mode_of(last_opened_file()), 0600u);

  // Files an older version left readable by others are narrowed.
  ::chmod(recent_file().c_str(), 0644);
  ::chmod(last_opened_file().c_str(), 0644);
  // Saving over existing files with wider modes narrows them back, so writers set the mode on
  // every save, not only at creation.
  add("/b.json");
  ASSERT_TRUE(save_last_opened_file(app, "/b.json").ok());
  EXPECT_EQ(scratch::mode_of(recent_file()), 0600u);
  EXPECT_EQ(scratch::mode_of(last_opened_file()), 0600u);
}

TEST_F(HistoryTest, FilesTooLargeAreRefusedUnread) {
  std::filesystem::create_directories(app_folder());
  for (const std::string& file : {recent_file(), last_opened_file()}) {
    write_bytes(file, "");
    // 256 << 20 is 268435456 bytes, and one more passes the limit; the sparse file costs no disk,
    // and both getters refuse it from its size without reading.
    std::filesystem::resize_file(file, (std::uintmax_t{256} << 20) + 1);  // sparse
  }
  auto list = get_recent_files(app);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "Failed to read recent files: file is too large (more than 256 MiB)");
  auto last = get_last_opened_file(app);
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error(), "Failed to read last opened: file is too large (more than 256 MiB)");
}

}  // namespace
}  // namespace jottique
