// The command bridge with any command name and any argument body: the call is
// answered exactly once when the name is a command, never otherwise, and an
// answer always serialises. Input: the name, a line end, then the body (JSON
// when it parses, else a bytes payload).

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lib/dispatch_command.h"

namespace {

constexpr std::array<std::string_view, 11> kCommands = {
    "open_document", "save_document", "get_recent_files", "add_recent_file",
    "get_last_opened_file", "save_last_opened_file", "get_app_config", "set_app_config",
    "get_ai_config", "set_ai_config", "ai_process",
};

// Keeps every path the fuzzer makes up inside the scratch folder: absolute
// paths and ".." components would let save_document write anywhere.
std::string confined(const std::string& path) {
  std::string result = "d";
  std::size_t start = 0;
  int components = 0;
  while (start <= path.size() && components < 6) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") {
      result += "/" + part.substr(0, 40);
      ++components;
    }
    start = end + 1;
  }
  return result;
}

void confine_paths(nlohmann::json& body) {
  if (!body.is_object()) return;
  auto path = body.find("path");
  if (path != body.end() && path->is_string()) *path = confined(path->get<std::string>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::scratch_folder();
  const std::string_view input = fuzzing::bytes_of(data, size);
  const std::size_t line_end = input.find('\n');
  const std::string name(input.substr(0, std::min(line_end, input.size())));
  const std::string_view rest = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  host::Invocation invocation;
  invocation.command = name;
  nlohmann::json body = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) {
    invocation.body = host::RawBytes(rest.begin(), rest.end());
  } else {
    confine_paths(body);
    invocation.body = std::move(body);
  }
  // ai_process gets a folder that set_ai_config never writes, so it can
  // never find a key to send anywhere.
  invocation.app = fuzzing::app_handle(name == "ai_process" ? "fuzz-no-keys" : "com.torvek.jottique");
  auto responder = std::make_shared<fuzzing::RecordingResponder>();
  invocation.responder = responder;

  const bool known = std::find(kCommands.begin(), kCommands.end(), name) != kCommands.end();
  const bool taken = jottique::dispatch_command(std::move(invocation));
  if (taken != known) fuzzing::violated("dispatch_command returned " + std::to_string(taken) + " for '" + name + "'");
  if (responder->answers != (known ? 1 : 0)) {
    fuzzing::violated("'" + name + "' was answered " + std::to_string(responder->answers) + " times");
  }
  if (responder->resolved) {
    try {
      (void)responder->resolved->dump();
    } catch (const nlohmann::json::exception& error) {
      fuzzing::violated("the answer to '" + name + "' does not serialise: " + error.what());
    }
  }
  if (responder->rejected && !fuzzing::strictly_utf8(*responder->rejected)) {
    fuzzing::violated("the error text of '" + name + "' is not UTF-8");
  }
  return 0;
}
