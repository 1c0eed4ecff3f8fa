/*
 * Binds each document and history command to its body. Each runner reads its arguments in order,
 * so the first failure becomes the answer, then hands the body's result to to_answer. The history
 * commands are keyed by call.app.identifier rather than by any page argument.
 */
#include "commands/storage/storage_command_rows.h"

#include <array>

#include "storage/document_files.h"
#include "storage/document_history.h"

namespace jottique {
namespace {

using host::Invocation;

Outcome<Answer> run_open_document(const Invocation& call) {
  OUTCOME_TRY(path, text_argument(call, "path"));
  return to_answer(open_document(path));
}

Outcome<Answer> run_save_document(const Invocation& call) {
  OUTCOME_TRY(path, text_argument(call, "path"));
  // Read in place, so a whole document is not copied before save_document gets it.
  OUTCOME_TRY(content, text_argument_in_place(call, "content"));
  // Set by the page's Save As: the user chose the path in the save dialog.
  OUTCOME_TRY(replace, optional_flag_argument(call, "replace"));
  // An absent or null replace gives false and so Replacing::our_version_only; only true selects
  // Replacing::whatever_is_there.
  return to_answer(
      save_document(path, *content, replace ? Replacing::whatever_is_there : Replacing::our_version_only));
}

Outcome<Answer> run_get_recent_files(const Invocation& call) {
  // Takes no page arguments; the identifier comes from the invocation.
  return to_answer(get_recent_files(call.app.identifier));
}

Outcome<Answer> run_add_recent_file(const Invocation& call) {
  OUTCOME_TRY(path, text_argument(call, "path"));
  return to_answer(add_recent_file(call.app.identifier, path));
}

Outcome<Answer> run_get_last_opened_file(const Invocation& call) {
  return to_answer(get_last_opened_file(call.app.identifier));
}

Outcome<Answer> run_save_last_opened_file(const Invocation& call) {
  OUTCOME_TRY(path, text_argument(call, "path"));
  return to_answer(save_last_opened_file(call.app.identifier, path));
}

constexpr std::array kStorageRows = {
    CommandRow{"open_document", RunsOn::main_thread, run_open_document},
    CommandRow{"save_document", RunsOn::main_thread, run_save_document},
    CommandRow{"get_recent_files", RunsOn::main_thread, run_get_recent_files},
    CommandRow{"add_recent_file", RunsOn::main_thread, run_add_recent_file},
    CommandRow{"get_last_opened_file", RunsOn::main_thread, run_get_last_opened_file},
    CommandRow{"save_last_opened_file", RunsOn::main_thread, run_save_last_opened_file},
};

}  // namespace

std::span<const CommandRow> storage_command_rows() { return kStorageRows; }

}  // namespace jottique
