#pragma once
// What the facilities need from the window system, without naming a toolkit.
// The GTK backend implements it; unit tests use a fake. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots: "json"
};

struct OpenDialogOptions {
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
  bool multiple = false;
  bool directory = false;
};

struct SaveDialogOptions {
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder, a file name, or a full path
  std::optional<std::string> title;
};

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // info, warning, error
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Each completion runs once on the main thread; nothing chosen -> nullopt.
  virtual void choose_files(const OpenDialogOptions& options,
                            std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void choose_save_path(const SaveDialogOptions& options,
                                std::function<void(std::optional<std::string>)> done) = 0;
  virtual void show_message(const MessageOptions& options, std::function<void()> done) = 0;
  // With the desktop's URL handler, never through a command line.
  virtual bool open_url(const std::string& url) = 0;
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  // Runs a script in the main page (event delivery).
  virtual void run_page_script(const std::string& script) = 0;
};

}  // namespace host
