// The program as shipped, plus the start-up probe (startup_probe.h) in its
// main page, reporting through the program's own bridge: each report is
// printed as "<event> <json>" on standard output. Its own UI is the empty state
// or the first note card. Used by bench/startup only.

#include <cstdio>

#include "startup_probe.h"
#include "lib/run.h"

int main() {
  jottique::StartupOptions options;
  options.extra_facilities.push_back(host::Facility{"bench", [](host::Desktop&) {
    host::FacilityParts parts;
    parts.page_scripts.push_back(bench::startup_probe_script(
        "(event, stamp) => window.__JOTTIQUE_IPC__.invoke('bench_report', { event, stamp })",
        ".empty-state, .note-card"));
    return parts;
  }});
  options.before_dispatch = [](const host::Invocation& call) {
    if (call.command != "bench_report") return false;
    const auto* args = std::get_if<nlohmann::json>(&call.body);
    if (args && args->is_object()) {
      std::printf("%s %s\n", args->value("event", "").c_str(), args->value("stamp", "").c_str());
      std::fflush(stdout);
    }
    call.responder->resolve(nullptr);
    return true;
  };
  jottique::run_with(std::move(options));
}
