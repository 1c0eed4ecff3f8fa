#pragma once
// The resolved capability list: which "plugin:" commands the page may call,
// and from where. Every grant is for local content (the app origin) in the
// window labelled "main".

#include <span>
#include <string>
#include <string_view>

namespace host {

struct CommandGrant {
  std::string_view command;        // "plugin:window|start_dragging"
  std::string_view window_label;   // "main"
};

class CapabilityTable {
 public:
  CapabilityTable() = default;
  // grants must be sorted by command and outlive the table (generated data).
  explicit CapabilityTable(std::span<const CommandGrant> grants) : grants_(grants) {}

  // True when a grant covers this command for a call from local content in
  // the window with this label.
  bool allows(std::string_view command, std::string_view window_label, bool local_content) const;

  std::size_t size() const { return grants_.size(); }
  std::span<const CommandGrant> grants() const { return grants_; }

 private:
  std::span<const CommandGrant> grants_;
};

}  // namespace host
