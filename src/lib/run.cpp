#include "lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "common/os_error.h"
#include "host/builder.h"
#include "host/context.h"
#include "host/facility.h"
#include "host/fatal.h"

#if __has_include("lib/dispatch_command.h")
#include "lib/dispatch_command.h"
#define JOTTIQUE_HAS_DISPATCH 1
#endif
#if __has_include("menu/setup_menu.h")
#include "menu/setup_menu.h"
#define JOTTIQUE_HAS_MENU 1
#endif

namespace jottique {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// Exactly one line (55 bytes with its line end), then exit code 101.
constexpr char kContextFailedLine[] = "jottique: generated context failed during its creation\n";
static_assert(sizeof kContextFailedLine - 1 == 55);

struct ContextJob {
  bool fail = false;
  std::unique_ptr<host::AppContext> result;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    if (job->fail) throw std::runtime_error("context creation failed on request");
    job->result = std::make_unique<host::AppContext>(host::build_context(host::embedded_page_files()));
  } catch (...) {
    // Fatal inside the thread: report and end at once, without unwinding main.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kContextFailedLine, sizeof kContextFailedLine - 1);
    ::_exit(host::kFatalExitCode);
  }
  return nullptr;
}

// The context code is large (mostly permission data), so it runs on a thread
// with a big stack while the main thread waits.
host::AppContext build_context_on_own_thread(bool fail) {
  ContextJob job{fail, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) host::fatal_error("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_setname_np(thread, "build-context");
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

bool own_commands(host::Invocation&& invocation) {
#ifdef JOTTIQUE_HAS_DISPATCH
  return dispatch_command(std::move(invocation));
#else
  (void)invocation;
  return false;
#endif
}

Outcome<void> setup_hook(host::App& app) {
#ifdef JOTTIQUE_HAS_MENU
  return setup_menu(app);
#else
  (void)app;
  return {};
#endif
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
    if (fail_setup) return fail(*fail_setup);
    auto outcome = setup_hook(app);
    if (outcome && after_setup) after_setup(app);
    return outcome;
  });

  auto before = options.before_dispatch;
  builder.invoke_handler([before](host::Invocation&& invocation) {
    if (before && before(std::move(invocation))) return true;
    return own_commands(std::move(invocation));
  });
  builder.allow_automation(options.automation);

  host::AppContext context = build_context_on_own_thread(options.fail_context);
  host::run_application(std::move(builder), std::move(context));
}

}  // namespace jottique
