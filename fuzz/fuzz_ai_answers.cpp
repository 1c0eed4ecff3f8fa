// What an AI service sends back is hostile input too: any body under any
// declared character set decodes to valid UTF-8, the repair of ill-formed
// bytes keeps well-formed text as it is, log escaping leaves no control
// character, and looking for the answer text in any JSON never crashes.

#include <array>

#include "commands/ai/response_text.h"
#include "commands/ai/service_requests.h"
#include "commands/ai/text_utf8.h"
#include "fuzz_support.h"

namespace {

constexpr std::array<std::string_view, 10> kContentTypes = {
    "", "application/json", "application/json; charset=utf-8", "text/plain; charset=ISO-8859-1",
    "text/plain; charset=\"windows-1252\"", "text/html; charset=utf-16le", "text/plain; charset=UTF-16",
    "application/json; charset=shift_jis", "text/plain; charset=x-unknown", "text/plain;charset=",
};

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view content_type = kContentTypes[data[0] % kContentTypes.size()];
  const std::string_view body = fuzzing::bytes_of(data + 1, size - 1);

  const std::string text = jottique::ai::decode_body_text(body, content_type);
  if (!fuzzing::strictly_utf8(text)) fuzzing::violated("a decoded body is not UTF-8 (" + std::string(content_type) + ")");

  const std::string repaired = jottique::ai::to_valid_utf8(body);
  if (!fuzzing::strictly_utf8(repaired)) fuzzing::violated("repaired bytes are not UTF-8");
  if (fuzzing::strictly_utf8(body) && repaired != body) fuzzing::violated("the repair changed well-formed text");

  const std::string logged = jottique::ai::escape_for_log(body);
  if (!fuzzing::strictly_utf8(logged) || has_control_character(logged)) {
    fuzzing::violated("a log line form holds a control character or ill-formed bytes");
  }

  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_discarded()) {
    (void)jottique::ai::anthropic_answer_text(answer);
    (void)jottique::ai::chat_completions_answer_text(answer);
  }
  return 0;
}
