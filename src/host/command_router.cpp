#include "host/command_router.h"

#include <exception>

namespace host {

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }
std::string not_allowed_text(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

void CommandRouter::route(const std::string& command, std::variant<nlohmann::json, RawBytes> body,
                          const CallOrigin& origin, std::shared_ptr<Responder> responder,
                          std::vector<UnreadableArgument> unreadable) const {
  try {
    if (command.rfind("plugin:", 0) == 0) {
      if (!table_.allows(command, origin.window_label, origin.app_origin)) {
        return responder->reject(not_allowed_text(command));
      }
      auto found = plugin_commands_.find(command);
      if (found == plugin_commands_.end()) return responder->reject(not_found_text(command));
      // Facility commands read their arguments from the body alone, where an
      // unreadable member would look absent: refuse the call instead, named
      // as the facilities name their own argument errors.
      if (!unreadable.empty()) {
        const std::string name = command.substr(command.find('|') + 1);
        return responder->reject(argument_error_text(name, unreadable.front().name, unreadable.front().cause));
      }
      const nlohmann::json* args = std::get_if<nlohmann::json>(&body);
      static const nlohmann::json kNoArgs = nlohmann::json::object();
      return found->second(args ? *args : kNoArgs, responder);
    }
    // The program's own commands need no grant, but they too are only for the
    // app's own page in the main window: anything else could read the user's
    // files through them.
    if (!origin.app_origin || origin.window_label != kMainWindowLabel) {
      return responder->reject(not_allowed_text(command));
    }
    if (!handler_ || !handler_(Invocation{command, std::move(body), app_, responder, std::move(unreadable)})) {
      responder->reject(not_found_text(command));
    }
  } catch (const std::exception& e) {
    responder->reject(e.what());  // ignored when the call was already answered
  } catch (...) {
    responder->reject("Command " + command + " failed");
  }
}

}  // namespace host
