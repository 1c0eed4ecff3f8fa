// The app-settings reader with any JSON value: it accepts or refuses without
// crashing, and what it accepts writes out and reads back unchanged.

#include "fuzz_support.h"
#include "commands/app_config/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json value = nlohmann::json::parse(fuzzing::bytes_of(data, size), nullptr, false);
  if (value.is_discarded()) return -1;  // not JSON: the bridge never sees it

  auto config = jottique::deserialize_app_config(value);
  if (!config) {
    if (config.error().empty()) fuzzing::violated("a refusal without a message");
    return 0;
  }
  const std::string written = jottique::serialize_app_config(config.value());
  auto again = jottique::deserialize_app_config(nlohmann::json::parse(written));
  if (!again || again.value().theme != config.value().theme || again.value().font_size != config.value().font_size) {
    fuzzing::violated("the written settings do not read back: " + written);
  }
  if (jottique::app_config_to_json(config.value()).dump() != written) {
    fuzzing::violated("the two writers disagree: " + written);
  }
  return 0;
}
