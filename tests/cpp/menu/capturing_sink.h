/*
 * A spdlog sink that stores the level, logger name, text and source file of each message, so tests
 * can compare what was logged. lines() returns a copy taken under the sink's mutex, so a test can
 * read while other threads still log.
 */
#pragma once
// A log sink that keeps every line it receives, for checking what was logged.

#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace jottique::testing {

struct LoggedLine {
  spdlog::level::level_enum level;
  std::string target;
  std::string text;
  std::string source_file;

  bool operator==(const LoggedLine&) const = default;
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LoggedLine> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                      std::string(msg.payload.begin(), msg.payload.end()),
                      msg.source.filename ? msg.source.filename : ""});
  }
  void flush_() override {}

 private:
  std::vector<LoggedLine> lines_;
};

}  // namespace jottique::testing
