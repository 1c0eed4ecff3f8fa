/*
 * Fills the host builder with the dialog and shell facilities, then any extra ones, then a setup
 * hook that installs the menu, then the command handler. It then builds the context and hands both
 * to the host's event loop. The context is built only once the builder is complete, and a failure
 * to build it ends the process at once.
 */
#include "lib/run.h"

#include <unistd.h>

#include <stdexcept>

#include "host/builder.h"
#include "host/context.h"
#include "host/facility.h"
#include "host/fatal.h"
#include "lib/dispatch_command.h"
#include "menu/setup_menu.h"

namespace jottique {

namespace {

// Exactly one line (55 bytes with its line end), then exit code 101.
constexpr char kContextFailedLine[] = "jottique: generated context failed during its creation\n";
static_assert(sizeof kContextFailedLine - 1 == 55);

// A failure here is fatal: report it and end at once, without unwinding.
host::AppContext build_context_or_exit(bool fail) {
  try {
    if (fail) throw std::runtime_error("context creation failed on request");
    return host::build_context(host::embedded_page_files());
  } catch (...) {
    // A raw write and _exit skip stdio buffers, destructors and exit handlers, so this line is the
    // only output of this path.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kContextFailedLine, sizeof kContextFailedLine - 1);
    ::_exit(host::kFatalExitCode);
  }
}

}  // namespace

void program_entry() { run(); }

void run() { run_with(StartupOptions{}); }

void run_with(StartupOptions options) {
  host::Builder builder;
  builder.plugin(host::dialog_facility());
  builder.plugin(host::shell_facility());
  for (auto& facility : options.extra_facilities) builder.plugin(std::move(facility));

  auto fail_setup = options.fail_setup;
  auto after_setup = options.after_setup;
  builder.setup([fail_setup, after_setup](host::App& app) -> Outcome<void> {
    // A requested setup failure returns before the menu is touched, and after_setup runs only when
    // the menu setup succeeded.
    if (fail_setup) return fail(*fail_setup);
    auto outcome = setup_menu(app);
    if (outcome && after_setup) after_setup(app);
    return outcome;
  });

  auto before = options.before_dispatch;
  builder.invoke_handler([before](host::Invocation&& invocation) {
    if (before && before(invocation)) return true;
    return dispatch_command(std::move(invocation));
  });
  builder.allow_automation(options.automation);

  host::AppContext context = build_context_or_exit(options.fail_context);
  host::run_application(std::move(builder), std::move(context));
}

}  // namespace jottique
