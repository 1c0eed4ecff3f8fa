/*
 * Test doubles for the host layer's responder and desktop. Each call is recorded in a public
 * field, and every dialog or message callback runs synchronously before the method returns, with a
 * result the test set beforehand. A test sets files_to_choose, save_path or open_succeeds first,
 * drives the code under test, then reads the recorded fields and counters.
 */
#pragma once
// Test doubles for the host layer: a recording responder and desktop.

#include <optional>
#include <string>
#include <vector>

#include "host/desktop.h"
#include "host/invocation.h"

namespace host_test {

class RecordingResponder : public host::Responder {
 public:
  // Answers are kept in call order. A resolve stores an empty error and a reject stores a null
  // value, so ok alone tells the two apart.
  void resolve(const nlohmann::json& value) override { answers.push_back({true, value, {}}); }
  void reject(const std::string& error) override { answers.push_back({false, nullptr, error}); }

  struct Answer {
    bool ok;
    nlohmann::json value;
    std::string error;
  };
  std::vector<Answer> answers;
};

class FakeDesktop : public host::Desktop {
 public:
  void choose_files(const host::OpenDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::string>>)> done) override {
    last_open = options;
    done(files_to_choose);
  }
  void choose_save_path(const host::SaveDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override {
    last_save = options;
    done(save_path);
  }
  void show_message(const host::MessageOptions& options, std::function<void()> done) override {
    messages.push_back(options);
    done();
  }
  bool open_url(const std::string& url) override {
    opened.push_back(url);
    return open_succeeds;
  }
  void start_dragging() override { ++drags; }
  void toggle_maximize() override { ++toggles; }
  void run_page_script(const std::string& script) override { scripts.push_back(script); }

  std::optional<std::vector<std::string>> files_to_choose;
  std::optional<std::string> save_path;
  bool open_succeeds = true;
  std::optional<host::OpenDialogOptions> last_open;
  std::optional<host::SaveDialogOptions> last_save;
  std::vector<host::MessageOptions> messages;
  std::vector<std::string> opened;
  std::vector<std::string> scripts;
  int drags = 0;
  int toggles = 0;
};

}  // namespace host_test
