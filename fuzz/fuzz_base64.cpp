// Base64: strict decoding accepts exactly the canonical texts (decode then
// encode gives the input back), and encoding any bytes decodes to them.

#include "commands/ai/base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::bytes_of(data, size);

  if (auto decoded = jottique::ai::base64_decode_strict(input)) {
    if (jottique::ai::base64_encode(*decoded) != input) {
      fuzzing::violated("a text that decoded is not canonical base64: " + std::string(input));
    }
  }
  const std::string encoded = jottique::ai::base64_encode(input);
  auto back = jottique::ai::base64_decode_strict(encoded);
  if (!back || *back != input) fuzzing::violated("encoded bytes do not decode back: " + encoded);
  return 0;
}
