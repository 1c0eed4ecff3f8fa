#pragma once
// What the fuzz targets share: a scratch folder that stands in for the
// current folder and the user's config folder, a responder that records the
// one answer, and a strict UTF-8 check to compare the program's against.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/invocation.h"

namespace fuzzing {

// Aborts with a message: libFuzzer then saves the input that led here.
[[noreturn]] void violated(const std::string& what);

// Creates a private scratch folder once, makes it the current folder and
// XDG_CONFIG_HOME, and points the AI services at an unreachable loopback
// port, so nothing a target does can leave the scratch folder or the
// machine. The folder is removed when the process exits.
const std::string& scratch_folder();

// Records answers; more or fewer than one is a bug of the bridge.
class RecordingResponder final : public host::Responder {
 public:
  void resolve(const nlohmann::json& value) override;
  void reject(const std::string& error_text) override;

  int answers = 0;
  std::optional<nlohmann::json> resolved;
  std::optional<std::string> rejected;
};

// An application handle whose folder lies in the scratch folder.
host::AppHandle app_handle(const std::string& identifier);

// Sends one known command through the bridge with the scratch app handle;
// a name the bridge does not take or any count of answers but one is a bug.
RecordingResponder call_command(const std::string& command, nlohmann::json args);

// Reads the input as bytes.
inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// RFC 3629 UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool strictly_utf8(std::string_view bytes);

}  // namespace fuzzing
