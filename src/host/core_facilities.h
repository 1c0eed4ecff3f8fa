#pragma once
// The host's own plugin commands: events, app queries, window dragging.

#include <string>

#include <nlohmann/json.hpp>

#include "host/context.h"
#include "host/desktop.h"
#include "host/event_bus.h"
#include "host/facility.h"

namespace host {

FacilityParts event_commands(EventBus& bus, Desktop& desktop);
FacilityParts app_commands(const AppContext& context);
FacilityParts window_commands(Desktop& desktop);

// Calls every page listener of the event; false when there is none.
bool deliver_event(const EventBus& bus, Desktop& desktop, const std::string& event, const nlohmann::json& payload);

// Event names: letters, digits, "-", "/", ":" and "_", not empty.
bool valid_event_name(const std::string& event);

}  // namespace host
