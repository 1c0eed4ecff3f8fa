// The readers of the AI settings: the file "ai-config.json" from any text,
// and set_ai_config's input record from any JSON value. No crash; a file
// that was read writes out and reads back the same.

#include "commands/ai/ai_config_file.h"
#include "commands/ai/ai_settings_commands.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::bytes_of(data, size);

  if (auto file = jottique::ai::parse_ai_config_file(text)) {
    auto written = jottique::ai::serialize_ai_config_file(file.value());
    if (!written) fuzzing::violated("a settings file that was read does not write: " + written.error());
    auto again = jottique::ai::parse_ai_config_file(written.value());
    if (!again || !(again.value() == file.value())) {
      fuzzing::violated("the written settings file does not read back: " + written.value());
    }
  }

  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) {
    auto input = jottique::read_ai_config_input(value);
    if (!input && input.error().empty()) fuzzing::violated("a refusal without a message");
  }
  return 0;
}
