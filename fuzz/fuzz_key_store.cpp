// The key store ".ai-keys.enc" from any text: read or refused without a
// crash; a store that was read writes out and reads back the same; opening
// any entry with a key fails cleanly (the fuzzer cannot forge the tag).

#include <array>

#include "commands/ai/key_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::bytes_of(data, size);
  auto store = jottique::ai::parse_key_store(text);
  if (!store) return 0;

  auto written = jottique::ai::serialize_key_store(store.value());
  if (!written) fuzzing::violated("a key store that was read does not write: " + written.error());
  auto again = jottique::ai::parse_key_store(written.value());
  if (!again || again.value() != store.value()) {
    fuzzing::violated("the written key store does not read back: " + written.value());
  }

  const jottique::ai::SealingKey key(std::array<unsigned char, 32>{});
  for (const auto& [provider, entry] : store.value()) {
    if (auto opened = jottique::ai::open_api_key(key, entry)) {
      if (!fuzzing::strictly_utf8(*opened)) fuzzing::violated("an opened key is not UTF-8");
    }
  }
  return 0;
}
