/*
 * Keeps each event's listeners in registration order under its name, numbering them from one
 * counter shared by every event, so an id from listen names one listener.
 */
#include "host/event_bus.h"

#include <algorithm>

namespace host {

std::uint64_t EventBus::listen(const std::string& event, std::uint64_t callback_id) {
  std::uint64_t id = next_id_++;
  listeners_[event].push_back(EventListener{id, callback_id});
  return id;
}

bool EventBus::unlisten(const std::string& event, std::uint64_t event_id) {
  auto found = listeners_.find(event);
  if (found == listeners_.end()) return false;
  auto& list = found->second;
  auto it = std::find_if(list.begin(), list.end(), [&](const EventListener& l) { return l.event_id == event_id; });
  if (it == list.end()) return false;
  list.erase(it);
  // Emptied lists are erased, so the map holds only events that still have listeners.
  if (list.empty()) listeners_.erase(found);
  return true;
}

std::vector<EventListener> EventBus::listeners(const std::string& event) const {
  auto found = listeners_.find(event);
  return found == listeners_.end() ? std::vector<EventListener>{} : found->second;
}

}  // namespace host
