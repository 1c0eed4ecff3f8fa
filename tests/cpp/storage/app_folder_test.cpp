/*
 * Checks how the application's config folder is found and made. `resolve_config_dir` takes an
 * absolute `XDG_CONFIG_HOME`, or else `HOME/.config`, and appends the application identifier
 * without creating anything. `ensure_config_dir` also creates the folder and its parents with mode
 * 0700. Both narrow an existing folder to its owner, following a symbolic link to its target. Each
 * test works under the fixture's scratch root `root_`, and `Env` objects set or clear the
 * environment variables the resolvers read.
 */
#include "storage/app_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace jottique {
namespace {

using scratch::Env;

// Every expected folder ends in this identifier.
std::string app() { return "com.torvek.jottique"; }  // the application identifier

class AppFolderTest : public scratch::ScratchTest {};

struct ResolveCase {
  const char* name;
  // For example, "@/xdg" becomes root_ + "/xdg". Values without '@', such as "relative/xdg", are
  // passed on unchanged.
  std::optional<std::string> xdg_config_home;  // relative to the scratch root when it starts with '@'
  std::optional<std::string> home;
  // The expected path is expanded the same way before comparing.
  std::string expected;                        // "" when it must fail
};

// Lets gtest print the case's name in failure messages.
void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

class ResolveAppFolder : public AppFolderTest, public ::testing::WithParamInterface<ResolveCase> {
 protected:
  std::optional<std::string> expand(const std::optional<std::string>& value) const {
    // A nullopt value stays nullopt, so the variable is cleared. An empty value stays empty, so
    // "EmptyXdgIgnored" really sets an empty variable.
    if (!value || value->empty() || value->front() != '@') return value;
    return root_ + value->substr(1);
  }
};

TEST_P(ResolveAppFolder, FollowsXdgRules) {
  const ResolveCase& c = GetParam();
  Env xdg("XDG_CONFIG_HOME", expand(c.xdg_config_home));
  Env home("HOME", expand(c.home));
  auto folder = resolve_config_dir(app());
  // An empty expected path marks a case that must fail. Both fallbacks fail with the same message.
  if (c.expected.empty()) {
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Failed to resolve config dir: unknown path");
  } else {
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), *expand(c.expected));
  }
  // Resolving alone must leave neither the XDG folder nor the home folder on disk.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/xdg")) << "a getter never creates the folder";
  EXPECT_FALSE(std::filesystem::exists(root_ + "/home"));
}

// An absolute XDG value wins, and its trailing slash yields no double slash. A relative or empty
// XDG value falls back to HOME/.config. With HOME unset or relative, resolving fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveAppFolder,
    ::testing::Values(
        ResolveCase{"Xdg", "@/xdg", "@/home", "@/xdg/com.torvek.jottique"},
        ResolveCase{"XdgTrailingSlash", "@/xdg/", "@/home", "@/xdg/com.torvek.jottique"},
        ResolveCase{"RelativeXdgIgnored", "relative/xdg", "@/home", "@/home/.config/com.torvek.jottique"},
        ResolveCase{"EmptyXdgIgnored", "", "@/home", "@/home/.config/com.torvek.jottique"},
        ResolveCase{"NoXdg", std::nullopt, "@/home", "@/home/.config/com.torvek.jottique"},
        ResolveCase{"Nothing", std::nullopt, std::nullopt, ""},
        ResolveCase{"RelativeHome", std::nullopt, "home", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFolderTest, EnsureCreatesFolderAndParentsPrivately) {
  Env xdg("XDG_CONFIG_HOME", root_ + "/deep/config");
  auto folder = ensure_config_dir(app());
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder.value(), root_ + "/deep/config/com.torvek.jottique");
  EXPECT_TRUE(std::filesystem::is_directory(folder.value()));
  // Both the folder and its missing parents are created, and the folder gets owner-only
  // permissions.
  EXPECT_EQ(scratch::mode_of(folder.value()), 0700u);
  // Again: an existing folder is no failure.
  EXPECT_TRUE(ensure_config_dir(app()).ok());
}

TEST_F(AppFolderTest, EnsureFailsWhenFileStandsInTheWay) {
  // A plain file at root_/config, where the config folder's parent belongs, blocks creation with
  // ENOTDIR (20).
  scratch::write_bytes(root_ + "/config", "not a folder");
  auto folder = ensure_config_dir(app());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to create config dir: Not a directory (os error 20)");
}

TEST_F(AppFolderTest, EnsureFailsWithoutHome) {
  Env xdg("XDG_CONFIG_HOME", std::nullopt);
  Env home("HOME", std::nullopt);
  auto folder = ensure_config_dir(app());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to resolve config dir: unknown path");
}

// A folder others may enter is narrowed to its owner by the getters and the
// writers alike; the owner's own bits stay as they are.
TEST_F(AppFolderTest, ResolversNarrowAFolderOpenToOthers) {
  const struct {
    mode_t found;
    mode_t kept;
  } cases[] = {{0777, 0700}, {0755, 0700}, {0711, 0700}, {0500, 0500}, {0700, 0700}};
  for (const auto& c : cases) {
    for (auto resolver : {&resolve_config_dir, &ensure_config_dir}) {
      // The mode is set again before each resolver, so the second resolver meets the widened mode
      // rather than the first one's result.
      std::filesystem::create_directories(app_folder());
      ASSERT_EQ(::chmod(app_folder().c_str(), c.found), 0);
      auto folder = resolver(app());
      ASSERT_TRUE(folder.ok()) << folder.error();
      EXPECT_EQ(scratch::mode_of(app_folder()), c.kept) << std::oct << c.found;
    }
  }
}

// A dotfile manager may link the whole folder elsewhere: the folder it
// links to is the one kept private, and the link stays.
TEST_F(AppFolderTest, LinkedFolderIsFollowed) {
  std::filesystem::create_directories(root_ + "/dotfiles/jottique");
  ::chmod((root_ + "/dotfiles/jottique").c_str(), 0755);
  std::filesystem::create_directories(root_ + "/config");
  // The app folder is a link to the 0755 dotfiles folder. Ensuring it must narrow the target while
  // keeping the link itself.
  std::filesystem::create_directory_symlink(root_ + "/dotfiles/jottique", app_folder());
  auto folder = ensure_config_dir(app());
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(std::filesystem::is_symlink(app_folder()));
  EXPECT_EQ(scratch::mode_of(root_ + "/dotfiles/jottique"), 0700u);
}

}  // namespace
}  // namespace jottique
