/*
 * Decides whether a call is granted by binary search over the sorted grants, then a scan of the
 * grants with that command for the caller's window label.
 */
#include "host/capability_table.h"

#include <algorithm>

namespace host {

bool CapabilityTable::allows(std::string_view command, std::string_view window_label,
                             bool local_content) const {
  if (!local_content) return false;  // no grant covers remote content
  // lower_bound relies on grants_ being sorted by command.
  auto it = std::lower_bound(grants_.begin(), grants_.end(), command,
                             [](const CommandGrant& g, std::string_view c) { return g.command < c; });
  for (; it != grants_.end() && it->command == command; ++it) {
    if (it->window_label == window_label) return true;
  }
  return false;
}

}  // namespace host
