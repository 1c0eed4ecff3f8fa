/*
 * Builds the facility commands for the event bus, the app's name, version and identifier, and
 * window dragging and maximising. Argument readers throw std::invalid_argument carrying the text
 * the page sees, and the router turns any thrown exception into the call's rejection. An event
 * reaches the page as one delivery script run in the view for each listener the bus reports.
 */
#include "host/core_facilities.h"

#include <cctype>
#include <stdexcept>

#include "host/page_scripts.h"

namespace host {

namespace {

using nlohmann::json;

std::string event_arg(const json& args, const char* command) {
  // Args that are not an object, or whose event is missing or not a string, all give the same
  // missing-key message.
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    throw std::invalid_argument(std::string("invalid args `event` for command `") + command +
                                "`: command " + command + " missing required key event");
  }
  std::string event = args["event"].get<std::string>();
  if (!valid_event_name(event)) {
    throw std::invalid_argument(std::string("invalid args `event` for command `") + command +
                                "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return event;
}

std::uint64_t id_arg(const json& args, const char* key, const char* command) {
  // Accepts unsigned integers and signed ones at zero or above; floats such as 3.0 and negative
  // numbers are refused.
  bool whole = args.is_object() && args.contains(key) &&
               (args[key].is_number_unsigned() || (args[key].is_number_integer() && args[key].get<long long>() >= 0));
  if (!whole) {
    throw std::invalid_argument(std::string("invalid args `") + key + "` for command `" + command +
                                "`: expected a non-negative integer");
  }
  return args[key].get<std::uint64_t>();
}

}  // namespace

bool valid_event_name(const std::string& event) {
  // An empty name is refused; otherwise every byte must be one of the allowed characters.
  if (event.empty()) return false;
  for (unsigned char c : event) {
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

bool deliver_event(const EventBus& bus, Desktop& desktop, const std::string& event, const json& payload) {
  // Each listener gets its own script with its callback and event ids; the result tells whether
  // any listener existed.
  auto listeners = bus.listeners(event);
  for (const auto& listener : listeners) {
    desktop.run_page_script(event_delivery_script(listener.callback_id, event, listener.event_id, payload));
  }
  return !listeners.empty();
}

// The handlers hold bus and desktop by reference, so both must outlive every command registered
// from here.
FacilityParts event_commands(EventBus& bus, Desktop& desktop) {
  FacilityParts parts;
  parts.commands.emplace_back("plugin:event|listen", [&bus](const json& args, std::shared_ptr<Responder> r) {
    // The event is read before the handler id, so a call that is wrong in both reports the event.
    std::string event = event_arg(args, "listen");
    r->resolve(bus.listen(event, id_arg(args, "handler", "listen")));
  });
  parts.commands.emplace_back("plugin:event|unlisten", [&bus](const json& args, std::shared_ptr<Responder> r) {
    bus.unlisten(event_arg(args, "unlisten"), id_arg(args, "eventId", "unlisten"));
    r->resolve(nullptr);
  });
  // Makes one handler per command name, so argument errors name the command the page called.
  auto emit = [&bus, &desktop](const char* command) {
    return [&bus, &desktop, command](const json& args, std::shared_ptr<Responder> r) {
      std::string event = event_arg(args, command);
      // A missing payload is delivered as JSON null, and the call resolves whether or not anyone
      // listened.
      deliver_event(bus, desktop, event, args.value("payload", json()));
      r->resolve(nullptr);
    };
  };
  parts.commands.emplace_back("plugin:event|emit", emit("emit"));
  parts.commands.emplace_back("plugin:event|emit_to", emit("emit_to"));  // one window: same listeners
  return parts;
}

FacilityParts app_commands(const AppContext& context) {
  FacilityParts parts;
  // Each handler holds its own copy of the value, so its answer does not depend on context staying
  // alive.
  auto answer = [](std::string value) {
    return [value](const json&, std::shared_ptr<Responder> r) { r->resolve(value); };
  };
  parts.commands.emplace_back("plugin:app|name", answer(context.package.name));
  parts.commands.emplace_back("plugin:app|version", answer(context.version_text));
  parts.commands.emplace_back("plugin:app|identifier", answer(context.identifier));
  return parts;
}

FacilityParts window_commands(Desktop& desktop) {
  FacilityParts parts;
  // Adds the drag-region script to the scripts this facility gives the page.
  parts.page_scripts.push_back(drag_region_script());
  parts.commands.emplace_back("plugin:window|start_dragging", [&desktop](const json&, std::shared_ptr<Responder> r) {
    desktop.start_dragging();
    r->resolve(nullptr);
  });
  parts.commands.emplace_back("plugin:window|internal_toggle_maximize",
                              [&desktop](const json&, std::shared_ptr<Responder> r) {
                                desktop.toggle_maximize();
                                r->resolve(nullptr);
                              });
  return parts;
}

}  // namespace host
