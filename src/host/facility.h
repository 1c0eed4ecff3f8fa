#pragma once
// A facility (plugin): page scripts injected into every page and the
// "plugin:<name>|<command>" commands it answers.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/invocation.h"

namespace host {

class Desktop;

// Answers through the responder, now or later, exactly once.
using PluginCommand = std::function<void(const nlohmann::json& args, std::shared_ptr<Responder> responder)>;

struct FacilityParts {
  std::vector<std::string> page_scripts;
  std::vector<std::pair<std::string, PluginCommand>> commands;  // full names
};

struct Facility {
  std::string name;
  // Called once the window system exists.
  std::function<FacilityParts(Desktop&)> install;
};

// The file-dialog facility: open/save/message, and the alert replacement.
Facility dialog_facility();
// The shell facility: open (address-checked), and the _blank link script.
Facility shell_facility();

// True when the shell facility may open this address:
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool shell_open_allowed(const std::string& address);

}  // namespace host
