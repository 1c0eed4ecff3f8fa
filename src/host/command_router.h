#pragma once
// Routes each page call: "plugin:" names through the capability table to the
// facility commands, every other name to the program's command handler.
// Every call is answered exactly once.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/capability_table.h"
#include "host/facility.h"
#include "host/invocation.h"

namespace host {

// Where a call came from, as the transport saw it.
struct CallOrigin {
  std::string window_label;  // "main"
  bool app_origin = false;   // the view shows the app's own embedded page
};

inline constexpr const char* kMainWindowLabel = "main";

class CommandRouter {
 public:
  CommandRouter(const CapabilityTable& table, AppHandle app) : table_(table), app_(std::move(app)) {}

  void add(std::string name, PluginCommand command) { plugin_commands_[std::move(name)] = std::move(command); }
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  const AppHandle& app() const { return app_; }

  // `unreadable`: members of the page's arguments the transport could not read.
  void route(const std::string& command, std::variant<nlohmann::json, RawBytes> body, const CallOrigin& origin,
             std::shared_ptr<Responder> responder, std::vector<UnreadableArgument> unreadable = {}) const;

 private:
  const CapabilityTable& table_;
  AppHandle app_;
  std::map<std::string, PluginCommand, std::less<>> plugin_commands_;
  CommandHandler handler_;
};

std::string not_found_text(const std::string& command);    // "Command X not found"
std::string not_allowed_text(const std::string& command);  // "Command X not allowed by ACL"

}  // namespace host
