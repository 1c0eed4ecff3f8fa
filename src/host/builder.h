#pragma once
// The application builder: facilities in registration order, the setup hook
// and the command handler. run_application (the toolkit backend) builds the
// application from it and the context, then runs the event loop.

#include <string>
#include <utility>
#include <vector>

#include "host/app.h"
#include "host/context.h"
#include "host/facility.h"
#include "host/invocation.h"

namespace host {

class Builder {
 public:
  Builder& plugin(Facility facility) {
    facilities_.push_back(std::move(facility));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  // Lets WebDriver drive the main view. Only the test entry binary sets it.
  Builder& allow_automation(bool allowed) {
    automation_ = allowed;
    return *this;
  }

  const std::vector<Facility>& facilities() const { return facilities_; }
  const SetupHook& setup_hook() const { return setup_; }
  const CommandHandler& command_handler() const { return handler_; }
  bool automation_allowed() const { return automation_; }

 private:
  std::vector<Facility> facilities_;
  SetupHook setup_;
  CommandHandler handler_;
  bool automation_ = false;
};

// Creates window "main" from the context, serves the embedded page, calls the
// setup hook once on the loop's first turn and runs the loop until the main
// window closes; then ends the process with the loop's exit code. A failure
// to build, to create the window or of the setup hook ends it with code 101.
[[noreturn]] void run_application(Builder builder, AppContext context);

}  // namespace host
