#pragma once
// A fresh temporary folder per test, removed afterwards, and small file
// helpers. XDG_CONFIG_HOME points inside it so no test touches real settings,
// and XDG_STATE_HOME at a second fresh folder beside it, so the state the
// file writer keeps never shows among a test's files.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scratch {

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class Env {
 public:
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~Env() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "jottique-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    config_home_.emplace("XDG_CONFIG_HOME", root_ + "/config");
    std::string state_pattern = (std::filesystem::temp_directory_path() / "jottique-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(state_pattern.data()), nullptr);
    state_home_path_ = state_pattern;
    state_home_.emplace("XDG_STATE_HOME", state_home_path_);
  }
  void TearDown() override {
    config_home_.reset();
    state_home_.reset();
    for (const std::string& folder : {root_, state_home_path_}) {
      if (folder.empty()) continue;
      std::error_code ignored;
      // Give back write access a test may have taken away, so removal works.
      for (auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) ::chmod(entry.path().c_str(), 0700);
      }
      ::chmod(folder.c_str(), 0700);
      std::filesystem::remove_all(folder, ignored);
    }
  }

  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  std::string app_folder() const { return root_ + "/config/com.torvek.jottique"; }
  // The file writer's state folder (made by the first save that needs it).
  std::string state_folder() const { return state_home_path_ + "/com.torvek.jottique"; }

  // Names in folder other than the ones expected: leftovers of a write.
  static std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::string state_home_path_;
  std::optional<Env> config_home_;
  std::optional<Env> state_home_;
};

}  // namespace scratch
