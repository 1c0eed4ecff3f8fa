// plugin:shell|open with its own address check, and the script that sends
// clicks on target="_blank" links to it instead of opening a new view.

#include <regex>

#include "host/desktop.h"
#include "host/facility.h"

namespace host {

namespace {

using nlohmann::json;

// Catches clicks on links with target _blank whose href starts with http, https, mailto or tel. It
// stops the default navigation and asks the host to open the address instead, and it drops a
// failed call silently.
constexpr const char* kBlankLinkScript = R"JS(
(() => {
  const ipc = window.__JOTTIQUE_IPC__;
  if (!ipc) return;
  const allowed = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const address = link.href;
    if (!address || !allowed.test(address)) return;
    event.preventDefault();
    ipc.invoke('plugin:shell|open', { path: address }).catch(() => {});
  });
})();
)JS";

}  // namespace

bool shell_open_allowed(const std::string& address) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address, pattern);
}

Facility shell_facility() {
  return Facility{"shell", [](Desktop& desktop) {
    FacilityParts parts;
    parts.page_scripts.push_back(kBlankLinkScript);
    parts.commands.emplace_back("plugin:shell|open", [&desktop](const json& args, std::shared_ptr<Responder> r) {
      if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
        return r->reject("invalid args `path` for command `open`: expected a string");
      }
      std::string address = args["path"].get<std::string>();
      // The host checks the address on its own, because any page script can invoke this command,
      // not only the link script.
      if (!shell_open_allowed(address)) {
        return r->reject("Scoped shell IO error: not allowed to open \"" + address + "\"");
      }
      if (!desktop.open_url(address)) return r->reject("Failed to open \"" + address + "\"");
      r->resolve(nullptr);
    });
    return parts;
  }};
}

}  // namespace host
