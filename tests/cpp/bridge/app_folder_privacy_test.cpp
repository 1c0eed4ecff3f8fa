// The application folder stays its owner's alone: every command that uses it
// narrows a folder of its own that others may enter, refuses one it does not
// own or cannot narrow before reading or writing anything there, and refuses
// entries that another user made in it while it was open.

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge_calls.h"
#include "ordinary_user.h"
#include "scratch_folder.h"

namespace jottique {
namespace {

using bridge_test::Call;
using bridge_test::invoke;
using nlohmann::json;
using scratch::read_bytes;
using scratch::write_bytes;

struct FolderCommand {
  const char* name;
  const char* command;
  const char* body;
};

void PrintTo(const FolderCommand& c, std::ostream* out) { *out << c.name; }

// Every command that reads or writes a file of the application folder.
const FolderCommand kFolderCommands[] = {
    {"GetRecent", "get_recent_files", "{}"},
    {"AddRecent", "add_recent_file", R"({"path":"/tmp/new.json"})"},
    {"GetLastOpened", "get_last_opened_file", "{}"},
    {"SaveLastOpened", "save_last_opened_file", R"({"path":"/tmp/new.json"})"},
    {"GetAiConfig", "get_ai_config", "{}"},
    {"SetAiConfig", "set_ai_config", R"({"config":{"provider":"anthropic","model":"m","apiKey":"sk-new"}})"},
    {"AiProcess", "ai_process", R"({"prompt":"","content":"note"})"},
};

class PrivacyTest : public scratch::ScratchTest {
 protected:
  void TearDown() override {
    set_immutable(app_folder(), false);
    ScratchTest::TearDown();
  }

  std::string in_folder(const std::string& name) const { return app_folder() + "/" + name; }

  // The folder as another tool or a careless chmod may leave it: open to all.
  void make_open_folder() {
    scratch::open_to_ordinary_user(root_);
    std::filesystem::create_directories(app_folder());
    ::chmod(path("config").c_str(), 0755);
    ASSERT_EQ(::chmod(app_folder().c_str(), 0777), 0);
  }

  // Files a program would read from the folder: a recent list and a last
  // opened document that exist, and AI settings.
  void fill_folder() {
    write_bytes(path("doc.json"), "{}");
    write_bytes(in_folder("recent_files.json"), json::array({path("doc.json")}).dump(2));
    write_bytes(in_folder("last_opened.txt"), path("doc.json"));
    write_bytes(in_folder("ai-config.json"), R"({"provider":"openai","model":""})");
  }

  // Each name in the folder with its content, to show nothing changed.
  std::vector<std::string> folder_contents() const {
    std::vector<std::string> contents;
    for (const std::string& name : names_in(app_folder())) contents.push_back(name + ": " + read_bytes(in_folder(name)));
    return contents;
  }

  // An immutable folder cannot be narrowed, not even by its owner.
  static void set_immutable(const std::string& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0 && on) ADD_FAILURE() << "the set-up needs root's CAP_LINUX_IMMUTABLE";
    }
    ::close(fd);
  }
};

class EveryFolderCommand : public PrivacyTest, public ::testing::WithParamInterface<FolderCommand> {
 protected:
  std::string call_as_ordinary_user() {
    return scratch::as_ordinary_user([&] { return invoke(GetParam().command, GetParam().body).outcome(); });
  }
};

TEST_P(EveryFolderCommand, NarrowsItsOwnOpenFolderAndWritesPrivateFiles) {
  make_open_folder();
  invoke(GetParam().command, GetParam().body);
  EXPECT_EQ(scratch::mode_of(app_folder()), 0700u);
  for (const std::string& name : names_in(app_folder())) EXPECT_EQ(scratch::mode_of(in_folder(name)), 0600u) << name;
}

TEST_P(EveryFolderCommand, RefusesAFolderOfAnotherUser) {
  make_open_folder();
  fill_folder();
  const std::vector<std::string> before = folder_contents();
  EXPECT_EQ(call_as_ordinary_user(),
            "Failed to secure config dir: " + app_folder() + " belongs to another user (uid 0)");
  EXPECT_EQ(folder_contents(), before);
  EXPECT_EQ(scratch::mode_of(app_folder()), 0777u);
}

TEST_P(EveryFolderCommand, RefusesAFolderItCannotNarrow) {
  make_open_folder();
  fill_folder();
  for (const std::string& name : names_in(app_folder())) scratch::give_to_ordinary_user(in_folder(name));
  scratch::give_to_ordinary_user(app_folder());
  const std::vector<std::string> before = folder_contents();
  set_immutable(app_folder(), true);
  EXPECT_EQ(call_as_ordinary_user(), "Failed to secure config dir: " + app_folder() +
                                         " is open to other users (mode 0777) and cannot be made private: "
                                         "Operation not permitted (os error 1)");
  set_immutable(app_folder(), false);
  EXPECT_EQ(folder_contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryFolderCommand, ::testing::ValuesIn(kFolderCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// --- entries planted while the folder was open ----------------------------

struct PlantedCase {
  const char* name;
  const char* entry;    // planted by another user as a link to a file of the folder's owner
  const char* command;
  const char* body;
  const char* prefix;   // the command's own error prefix
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedEntry : public PrivacyTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedEntry, IsNeitherFollowedNorRead) {
  const PlantedCase& c = GetParam();
  make_open_folder();
  scratch::give_to_ordinary_user(app_folder());
  // A file of the folder's owner elsewhere, in a folder of theirs, which the
  // link would have the program replace or take as its own.
  std::filesystem::create_directory(path("home"));
  write_bytes(path("home/outside.txt"), "the owner's own file");
  scratch::give_to_ordinary_user(path("home"));
  scratch::give_to_ordinary_user(path("home/outside.txt"));
  ASSERT_EQ(::symlink(path("home/outside.txt").c_str(), in_folder(c.entry).c_str()), 0);  // root's link

  const std::string outcome = scratch::as_ordinary_user([&] { return invoke(c.command, c.body).outcome(); });
  EXPECT_EQ(outcome, std::string(c.prefix) + in_folder(c.entry) + " belongs to another user (uid 0)");
  EXPECT_EQ(read_bytes(path("home/outside.txt")), "the owner's own file");
  EXPECT_EQ(scratch::mode_of(app_folder()), 0700u) << "the folder is narrowed first";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedEntry,
    ::testing::Values(
        PlantedCase{"RecentRead", "recent_files.json", "get_recent_files", "{}", "Failed to read recent files: "},
        PlantedCase{"RecentWritten", "recent_files.json", "add_recent_file", R"({"path":"/tmp/a.json"})",
                    "Failed to save recent files: "},
        PlantedCase{"LastOpenedRead", "last_opened.txt", "get_last_opened_file", "{}", "Failed to read last opened: "},
        PlantedCase{"LastOpenedWritten", "last_opened.txt", "save_last_opened_file", R"({"path":"/tmp/a.json"})",
                    "Failed to save last opened: "},
        PlantedCase{"AiConfigRead", "ai-config.json", "get_ai_config", "{}", "Failed to read AI config: "},
        PlantedCase{"AiConfigWritten", "ai-config.json", "set_ai_config",
                    R"({"config":{"provider":"openai","model":"","apiKey":"sk"}})", "Failed to write AI config: "},
        PlantedCase{"KeyStoreWritten", ".ai-keys.enc", "set_ai_config",
                    R"({"config":{"provider":"openai","model":"","apiKey":"sk"}})", "Failed to write key store: "},
        PlantedCase{"MachineKeyRead", ".machine-key", "set_ai_config",
                    R"({"config":{"provider":"openai","model":"","apiKey":"sk"}})", "Failed to read machine key: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Links the owner made in a private folder (a dotfile manager's) are followed.
TEST_F(PrivacyTest, LinksOfTheOwnerKeepWorking) {
  std::filesystem::create_directories(app_folder());
  std::filesystem::create_directories(path("dotfiles"));
  for (const char* name : {"recent_files.json", "ai-config.json"}) {
    write_bytes(path("dotfiles/") + name, "");
    ASSERT_EQ(::symlink(path(std::string("dotfiles/") + name).c_str(), in_folder(name).c_str()), 0);
  }
  write_bytes(path("doc.json"), "{}");

  EXPECT_EQ(invoke("add_recent_file", json{{"path", path("doc.json")}}).outcome(), "answered null");
  EXPECT_EQ(invoke("get_recent_files", "{}").outcome(), "answered " + json::array({path("doc.json")}).dump());
  EXPECT_EQ(invoke("set_ai_config", R"({"config":{"provider":"anthropic","model":"m","apiKey":""}})").outcome(),
            "answered null");
  EXPECT_EQ(read_bytes(path("dotfiles/ai-config.json")), "{\n  \"provider\": \"anthropic\",\n  \"model\": \"m\"\n}");
  EXPECT_TRUE(std::filesystem::is_symlink(in_folder("ai-config.json")));
  EXPECT_TRUE(std::filesystem::is_symlink(in_folder("recent_files.json")));
}

}  // namespace
}  // namespace jottique
