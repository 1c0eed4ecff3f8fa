/*
 * Reads named members from an invocation's JSON body and turns runner results into answers.
 * argument_member is the base the text readers stand on. optional_text_argument wraps its type
 * failures in argument_error. The to_answer overloads map a void, text, optional-text or list
 * result to the answer value and keep any failure text as it is.
 */
#include "lib/command_arguments.h"

#include "common/json_reader_messages.h"

namespace jottique {

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

Outcome<std::optional<nlohmann::json>> argument_member(const host::Invocation& invocation,
                                                       std::string_view key) {
  const auto* body = std::get_if<nlohmann::json>(&invocation.body);
  // A raw-bytes body has no members, so asking for any key fails.
  if (body == nullptr) {
    return fail(argument_error(invocation.command, key,
                               "command " + invocation.command + " expected a value for key " +
                                   std::string(key) + " but the IPC call used a bytes payload"));
  }
  // A body that is not an object counts as having no members: the key reads as absent, not as an
  // error.
  if (!body->is_object()) return std::optional<nlohmann::json>();
  auto found = body->find(key);
  if (found == body->end()) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(*found);
}

Outcome<std::string> text_argument(const host::Invocation& invocation, std::string_view key) {
  return record_argument<std::string>(invocation, key, [](const nlohmann::json& value) -> Outcome<std::string> {
    if (!value.is_string()) return fail(json_reader::invalid_type(value, json_reader::kString));
    return value.get<std::string>();
  });
}

Outcome<std::optional<std::string>> optional_text_argument(const host::Invocation& invocation,
                                                           std::string_view key) {
  auto member = argument_member(invocation, key);
  if (!member) return fail(member.error());
  const std::optional<nlohmann::json>& value = member.value();
  // A missing member and JSON null both read as no text.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    // For a body of {"path": 5}, the failure starts with invalid args `path` for command
    // `<command>`: and then gives the type cause.
    return fail(argument_error(invocation.command, key, json_reader::invalid_type(*value, json_reader::kString)));
  }
  return std::optional<std::string>(value->get<std::string>());
}

Outcome<Answer> to_answer(const Outcome<void>& result) {
  if (!result) return fail(result.error());
  return Answer(nullptr);
}

Outcome<Answer> to_answer(const Outcome<std::string>& result) {
  if (!result) return fail(result.error());
  return Answer(result.value());
}

Outcome<Answer> to_answer(const Outcome<std::optional<std::string>>& result) {
  if (!result) return fail(result.error());
  // An empty optional answers null, the same as a void result.
  if (!result.value()) return Answer(nullptr);
  return Answer(*result.value());
}

Outcome<Answer> to_answer(const Outcome<std::vector<std::string>>& result) {
  if (!result) return fail(result.error());
  return Answer(result.value());
}

}  // namespace jottique
