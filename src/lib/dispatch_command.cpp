#include "lib/dispatch_command.h"

#include <exception>
#include <memory>

#include "host/worker_pool.h"
#include "lib/command_table.h"

namespace jottique {
namespace {

// Runs the row and answers; an unexpected exception still answers the call,
// so the page never waits for ever.
void run_and_answer(const host::Invocation& invocation, CommandRunner run) {
  Outcome<Answer> answer = fail("");
  try {
    answer = run(invocation);
  } catch (const std::exception& error) {
    answer = fail(error.what());
  } catch (...) {
    answer = fail("unknown error");
  }
  if (!answer) {
    invocation.responder->reject(answer.error());
    return;
  }
  try {
    invocation.responder->resolve_ordered(answer.value());
  } catch (const std::exception& error) {
    invocation.responder->reject(error.what());
  }
}

}  // namespace

bool dispatch_command(host::Invocation&& invocation) { return dispatch_from(command_table(), std::move(invocation)); }

bool dispatch_from(std::span<const CommandRow> table, host::Invocation&& invocation) {
  const CommandRow* row = find_command(table, invocation.command);
  if (row == nullptr) return false;

  if (row->runs_on == RunsOn::worker && invocation.app.workers != nullptr) {
    // The task owns the invocation; nobody waits for it or cancels it.
    auto owned = std::make_shared<host::Invocation>(std::move(invocation));
    owned->app.workers->spawn([owned, run = row->run] { run_and_answer(*owned, run); });
    return true;
  }
  // Without a worker pool (unit tests), a worker row simply runs here.
  run_and_answer(invocation, row->run);
  return true;
}

}  // namespace jottique
