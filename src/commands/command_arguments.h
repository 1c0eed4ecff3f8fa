#pragma once
// Conversion of a page call's named arguments for the command table, and of
// a body's result into the answer. Every conversion failure is already the
// complete text the page gets:
//   invalid args `path` for command `open_document`: missing required key path

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

// The value a command row answers with; member order is kept.
using Answer = nlohmann::ordered_json;

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause);

// The member `key` of the call's argument object, inside the invocation, or
// nullptr when it is absent (a body that is not an object has no members).
// Fails for a bytes payload and for a member the transport could not read.
Outcome<const nlohmann::json*> find_argument(const host::Invocation& invocation, std::string_view key);

// A required text argument: present and a JSON string.
Outcome<std::string> text_argument(const host::Invocation& invocation, std::string_view key);

// The same, read in place: for texts of many megabytes (a whole document).
// Valid as long as the invocation.
Outcome<const std::string*> text_argument_in_place(const host::Invocation& invocation, std::string_view key);

// A text that may be absent: a missing member and null both give nullopt.
Outcome<std::optional<std::string>> optional_text_argument(const host::Invocation& invocation,
                                                           std::string_view key);

// A yes or no that may be absent: a missing member and null both give false.
Outcome<bool> optional_flag_argument(const host::Invocation& invocation, std::string_view key);

// A required record read by `reader`, whose error message becomes the cause.
template <class Record, class Reader>
Outcome<Record> record_argument(const host::Invocation& invocation, std::string_view key, Reader reader) {
  OUTCOME_TRY(member, find_argument(invocation, key));
  if (member == nullptr) {
    return fail(argument_error(invocation.command, key,
                               "command " + invocation.command + " missing required key " + std::string(key)));
  }
  Outcome<Record> record = reader(*member);
  if (!record) return fail(argument_error(invocation.command, key, record.error()));
  return record;
}

// Answer writers for the usual body results; the error text passes unchanged.
Outcome<Answer> to_answer(const Outcome<void>& result);
Outcome<Answer> to_answer(const Outcome<std::string>& result);
// Takes the text over: a document of many megabytes is not copied.
Outcome<Answer> to_answer(Outcome<std::string>&& result);
Outcome<Answer> to_answer(const Outcome<std::optional<std::string>>& result);
Outcome<Answer> to_answer(const Outcome<std::vector<std::string>>& result);

}  // namespace jottique
