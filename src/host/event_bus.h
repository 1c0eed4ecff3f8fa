#pragma once
// Page listeners of named events (registered through plugin:event|listen).
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

struct EventListener {
  std::uint64_t event_id = 0;     // what listen answered; unlisten takes it back
  std::uint64_t callback_id = 0;  // the page's callback (transformCallback)
};

class EventBus {
 public:
  std::uint64_t listen(const std::string& event, std::uint64_t callback_id);
  // False when no such listener was registered for that event.
  bool unlisten(const std::string& event, std::uint64_t event_id);
  std::vector<EventListener> listeners(const std::string& event) const;
  // A new page has no callbacks: forget everyone.
  void clear() { listeners_.clear(); }

 private:
  std::uint64_t next_id_ = 0;
  std::map<std::string, std::vector<EventListener>> listeners_;
};

}  // namespace host
