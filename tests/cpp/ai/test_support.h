#pragma once
// Shared pieces of the AI tests: a private application folder per test, a
// log sink that keeps every line, and small file helpers.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include "host/invocation.h"

namespace ai_test {

// Points XDG_CONFIG_HOME at a fresh temporary folder for one test, and
// XDG_STATE_HOME inside it.
class TempConfigHome : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  host::AppHandle app() const;
  std::string app_folder() const;  // <config home>/com.torvek.jottique
  std::string file(const std::string& name) const { return app_folder() + "/" + name; }

  std::string config_home_;

 private:
  std::string saved_config_home_;
  bool had_config_home_ = false;
  std::string saved_state_home_;
  bool had_state_home_ = false;
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines();

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// Adds a capturing sink for the life of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() { return sink_->lines(); }
  bool any_line_contains(const std::string& text);

 private:
  std::shared_ptr<CapturingSink> sink_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
unsigned file_mode(const std::string& path);  // permission bits
void remove_tree(const std::string& path);

}  // namespace ai_test
