#pragma once
// Start-up: assembles the application from the host layer's parts and the
// program's own (menu, command table), builds the application context and
// runs the event loop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/facility.h"
#include "host/invocation.h"

namespace jottique {

// Calls run(). The process ends inside the event loop or with exit code 101.
void program_entry();

void run();

// Start-up with test seams. Only the test entry binary and tests use it; the
// shipped program calls run(), which has no options.
struct StartupOptions {
  bool fail_context = false;               // the context code fails
  std::optional<std::string> fail_setup;   // the setup hook fails with this text
  bool automation = false;                 // let WebDriver drive the main view
  std::function<void(host::App&)> after_setup;  // runs after the setup hook succeeded
  // Tried before the program's own commands: true when it answered the call.
  // It only reads the call, so the program's handler gets it whole after false.
  std::function<bool(const host::Invocation&)> before_dispatch;
  std::vector<host::Facility> extra_facilities;  // registered after dialog and shell
};

void run_with(StartupOptions options);

}  // namespace jottique
