// The program as shipped, plus one page script that reports, at document
// start of the main page, that the page's first script runs: it prints
// "first-script" on standard output. Used by bench/startup only.

#include <cstdio>

#include "lib/run.h"

int main() {
  jottique::StartupOptions options;
  options.extra_facilities.push_back(host::Facility{"bench", [](host::Desktop&) {
    host::FacilityParts parts;
    parts.page_scripts.push_back("window.__JOTTIQUE_IPC__.invoke('bench_first_script');");
    return parts;
  }});
  options.before_dispatch = [](const host::Invocation& call) {
    if (call.command != "bench_first_script") return false;
    std::printf("first-script\n");
    std::fflush(stdout);
    call.responder->resolve(nullptr);
    return true;
  };
  jottique::run_with(std::move(options));
}
