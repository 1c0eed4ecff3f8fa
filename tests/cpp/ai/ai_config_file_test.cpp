/*
 * Tests how the AI settings file is loaded, parsed and written. load_ai_config_file is run against
 * a temporary config home: absent, valid, malformed, unreadable and non-regular files, and a file
 * in place of the folder. Read and create failures carry a "Failed to ..." prefix before the
 * reader's cause. A file that reads but does not parse falls back to the defaults and is left
 * untouched. parse_ai_config_file is checked on accepted and refused texts, and
 * serialize_ai_config_file on its exact layout.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "commands/ai/ai_config_file.h"
#include "commands/ai/key_store.h"
#include "commands/ai/machine_key.h"
#include "storage/app_folder.h"
#include "test_support.h"

namespace {

using jottique::ai::AIConfigFile;
using jottique::ai::load_ai_config_file;
using jottique::ai::parse_ai_config_file;
using jottique::ai::serialize_ai_config_file;

class AiConfigFileTest : public ai_test::TempConfigHome {};

// With no file, the defaults {"openai", ""} come back. The folder is created with mode 0700, but
// no settings file is written.
TEST_F(AiConfigFileTest, AbsentFileGivesDefaultsAndCreatesOnlyTheFolder) {
  auto loaded = load_ai_config_file(app());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), (AIConfigFile{"openai", ""}));
  EXPECT_TRUE(ai_test::file_exists(app_folder()));
  EXPECT_EQ(ai_test::file_mode(app_folder()), 0700u);
  EXPECT_FALSE(ai_test::file_exists(file("ai-config.json")));
}

TEST_F(AiConfigFileTest, ReadsStoredSettingsUnchanged) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // Values are kept verbatim: an unknown provider and a blank model are neither checked nor
  // trimmed.
  ai_test::write_file(file("ai-config.json"), R"({"provider": "foo", "model": "  "})");
  auto loaded = load_ai_config_file(app());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), (AIConfigFile{"foo", "  "}));
}

TEST_F(AiConfigFileTest, InvalidUtf8IsAReadError) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // The \xFF byte fails the UTF-8 check after a successful read, so the cause is the invalid-UTF-8
  // text.
  ai_test::write_file(file("ai-config.json"), "{\"provider\":\"\xFF\",\"model\":\"\"}");
  auto loaded = load_ai_config_file(app());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Failed to read AI config: stream did not contain valid UTF-8");
}

TEST_F(AiConfigFileTest, UnreadableFileIsAReadError) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  ASSERT_EQ(::mkdir(file("ai-config.json").c_str(), 0700), 0);  // a folder cannot be read as a file
  auto loaded = load_ai_config_file(app());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Failed to read AI config: Is a directory (os error 21)");
}

// A FIFO with no writer would block the reading thread (the main thread,
// for get_ai_config) for ever if it were opened like a file.
TEST_F(AiConfigFileTest, FifoInPlaceOfTheFilesIsAReadErrorNotAHang) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // The stat check refuses a FIFO before it is opened, so the read never waits for a writer. The
  // key store reader turns the same case into an empty store instead of an error.
  ASSERT_EQ(::mkfifo(file("ai-config.json").c_str(), 0600), 0);
  auto loaded = load_ai_config_file(app());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Failed to read AI config: not a regular file");

  ASSERT_EQ(::mkfifo(file(".machine-key").c_str(), 0600), 0);
  auto key = jottique::ai::load_machine_key(app());
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), "Failed to read machine key: not a regular file");

  ASSERT_EQ(::mkfifo(file(".ai-keys.enc").c_str(), 0600), 0);
  EXPECT_TRUE(jottique::ai::load_key_store(app()).empty());
}

TEST_F(AiConfigFileTest, FileWhereTheFolderShouldBeIsACreateError) {
  // A regular file at the folder path makes folder creation fail with ENOTDIR.
  ai_test::write_file(app_folder(), "not a folder");
  auto loaded = load_ai_config_file(app());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Failed to create config dir: Not a directory (os error 20)");
}

TEST(AiConfigFileReader, AcceptsObjectAndArrayForms) {
  EXPECT_EQ(parse_ai_config_file(R"({"provider":"anthropic","model":"x","theme":1})").value(),
            (AIConfigFile{"anthropic", "x"}));
  EXPECT_EQ(parse_ai_config_file(R"({"model":"m","provider":"p"})").value(), (AIConfigFile{"p", "m"}));
  EXPECT_EQ(parse_ai_config_file(R"(["openrouter",""])").value(), (AIConfigFile{"openrouter", ""}));
  EXPECT_EQ(parse_ai_config_file(" \t\r\n{\"provider\":\"a\\u00e9\",\"model\":\"\"}\n").value(),
            (AIConfigFile{"a\xC3\xA9", ""}));
  // A repeated member that is not a field is skipped like any other.
  EXPECT_EQ(parse_ai_config_file(R"({"provider":"p","model":"m","x":1,"x":2})").value(), (AIConfigFile{"p", "m"}));
}

// Refused texts: empty or blank text, a BOM, a repeated field, a missing, null or non-string
// field, a key in the wrong case, an array of the wrong length or type, bare scalars, and trailing
// content. The last entry joins two literals into the record followed by a form feed, which is not
// taken as whitespace.
TEST(AiConfigFileReader, RefusesWhatIsNotTheRecord) {
  for (const char* text : {
           "",
           "   ",
           "\xEF\xBB\xBF{\"provider\":\"p\",\"model\":\"m\"}",
           R"({"provider":"p","provider":"q","model":"m"})",
           R"({"provider":"p"})",
           R"({"provider":"p","model":null})",
           R"({"provider":1,"model":"m"})",
           R"({"Provider":"p","model":"m"})",
           R"(["a","b","c"])",
           R"(["a"])",
           R"(["a",1])",
           "null",
           "\"openai\"",
           "1",
           "true",
           R"({"provider":"p","model":"m"} x)",
           R"({"provider":"p","model":"m"})"
           "\f",
       }) {
    EXPECT_FALSE(parse_ai_config_file(text).ok()) << text;
  }
}

// The missing model makes parsing fail. The load still succeeds with the defaults, and the file's
// bytes stay as written.
TEST_F(AiConfigFileTest, MalformedFileGivesDefaultsAndStaysUntouched) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  const std::string malformed = R"({"provider":"anthropic"})";
  ai_test::write_file(file("ai-config.json"), malformed);
  auto loaded = load_ai_config_file(app());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), (AIConfigFile{"openai", ""}));
  EXPECT_EQ(ai_test::read_file(file("ai-config.json")), malformed);
}

TEST(AiConfigFileWriter, WritesFourLinesWithoutFinalLineEnd) {
  // Two-space indent, quotes and newlines escaped, é kept as raw UTF-8, and no line end after the
  // closing brace.
  EXPECT_EQ(serialize_ai_config_file({"anthropic", "claude \"x\"\n\xC3\xA9"}).value(),
            "{\n  \"provider\": \"anthropic\",\n  \"model\": \"claude \\\"x\\\"\\n\xC3\xA9\"\n}");
}

}  // namespace
