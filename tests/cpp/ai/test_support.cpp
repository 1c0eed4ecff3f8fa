#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/logging.h"

namespace ai_test {

void TempConfigHome::SetUp() {
  if (const char* saved = std::getenv("XDG_CONFIG_HOME")) {
    had_config_home_ = true;
    saved_config_home_ = saved;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "jottique-ai-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  config_home_ = pattern;
  ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
  // The file writer's state folder, beside the application folder.
  if (const char* saved = std::getenv("XDG_STATE_HOME")) {
    had_state_home_ = true;
    saved_state_home_ = saved;
  }
  ::setenv("XDG_STATE_HOME", (config_home_ + "/state").c_str(), 1);
}

void TempConfigHome::TearDown() {
  if (had_config_home_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  if (had_state_home_) {
    ::setenv("XDG_STATE_HOME", saved_state_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  if (!config_home_.empty()) remove_tree(config_home_);
}

host::AppHandle TempConfigHome::app() const {
  host::AppHandle handle;
  handle.identifier = "com.torvek.jottique";
  handle.name = "Jottique";
  handle.version = "4.0.0";
  return handle;
}

std::string TempConfigHome::app_folder() const { return config_home_ + "/com.torvek.jottique"; }

std::vector<std::string> CapturingSink::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

void CapturingSink::sink_it_(const spdlog::details::log_msg& message) {
  lines_.emplace_back(message.payload.data(), message.payload.size());
}

LogCapture::LogCapture() : sink_(std::make_shared<CapturingSink>()) { jottique::add_log_sink(sink_); }

LogCapture::~LogCapture() { jottique::remove_log_sink(sink_); }

bool LogCapture::any_line_contains(const std::string& text) {
  for (const std::string& line : lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

unsigned file_mode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  // Tests may have taken permissions away; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path, ignored);
}

}  // namespace ai_test
