/*
 * Reads named arguments out of a host::Invocation and turns body results into Answers.
 * find_argument is the single lookup that every reader goes through. It checks the transport's
 * unreadable members first and then the body, so each reader only adds its own type check. Each
 * failure cause is wrapped by argument_error into the full text the page shows.
 */
#include "commands/command_arguments.h"

#include "common/json_reader_messages.h"

namespace jottique {

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause) {
  return host::argument_error_text(command, key, cause);
}

Outcome<const nlohmann::json*> find_argument(const host::Invocation& invocation, std::string_view key) {
  // Unreadable members are checked before the body, so their recorded cause wins whatever the body
  // holds under that key.
  for (const auto& unreadable : invocation.unreadable) {
    if (unreadable.name == key) return fail(argument_error(invocation.command, key, unreadable.cause));
  }
  const auto* body = std::get_if<nlohmann::json>(&invocation.body);
  if (body == nullptr) {
    return fail(argument_error(invocation.command, key,
                               "command " + invocation.command + " expected a value for key " +
                                   std::string(key) + " but the IPC call used a bytes payload"));
  }
  // A non-object body is treated as having no members, so a required reader reports the key as
  // missing rather than giving a type error.
  if (!body->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto found = body->find(key);
  if (found == body->end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*found;
}

Outcome<const std::string*> text_argument_in_place(const host::Invocation& invocation, std::string_view key) {
  return record_argument<const std::string*>(
      invocation, key, [](const nlohmann::json& value) -> Outcome<const std::string*> {
        if (!value.is_string()) return fail(json_reader::invalid_type(value, json_reader::kString));
        // get_ref hands back the string stored in the body itself, so a large text is not copied.
        return &value.get_ref<const std::string&>();
      });
}

Outcome<std::string> text_argument(const host::Invocation& invocation, std::string_view key) {
  OUTCOME_TRY(text, text_argument_in_place(invocation, key));
  return *text;
}

Outcome<std::optional<std::string>> optional_text_argument(const host::Invocation& invocation,
                                                           std::string_view key) {
  // Unlike record_argument, absence is not an error here, which is why this reader checks the
  // member itself.
  OUTCOME_TRY(value, find_argument(invocation, key));
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    return fail(argument_error(invocation.command, key, json_reader::invalid_type(*value, json_reader::kString)));
  }
  return std::optional<std::string>(value->get<std::string>());
}

Outcome<bool> optional_flag_argument(const host::Invocation& invocation, std::string_view key) {
  OUTCOME_TRY(value, find_argument(invocation, key));
  if (value == nullptr || value->is_null()) return false;
  if (!value->is_boolean()) {
    return fail(argument_error(invocation.command, key, json_reader::invalid_type(*value, json_reader::kBoolean)));
  }
  return value->get<bool>();
}

// Every overload passes the error text unchanged; a success with no text (void or nullopt) answers
// JSON null.
Outcome<Answer> to_answer(const Outcome<void>& result) {
  if (!result) return fail(result.error());
  return Answer(nullptr);
}

Outcome<Answer> to_answer(const Outcome<std::string>& result) {
  if (!result) return fail(result.error());
  return Answer(result.value());
}

Outcome<Answer> to_answer(Outcome<std::string>&& result) {
  if (!result) return fail(result.error());
  // Moving out of the outcome hands the string to the Answer without a copy.
  return Answer(std::move(result).value());
}

Outcome<Answer> to_answer(const Outcome<std::optional<std::string>>& result) {
  if (!result) return fail(result.error());
  if (!result.value()) return Answer(nullptr);
  return Answer(*result.value());
}

Outcome<Answer> to_answer(const Outcome<std::vector<std::string>>& result) {
  if (!result) return fail(result.error());
  // The list answers as a JSON array of strings, in the same order.
  return Answer(result.value());
}

}  // namespace jottique
