// The document history files as a user or a crash may leave them: any bytes
// in "recent_files.json" and "last_opened.txt". Reading them never crashes,
// every answer the page gets serialises, adding a path still works, and a
// recent list that was read writes out and reads back the same.

#include <fstream>

#include "fuzz_support.h"
#include "lib/dispatch_command.h"
#include "storage/document_history.h"

namespace {

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fuzzing::RecordingResponder call(const std::string& command, nlohmann::json args) {
  auto responder = fuzzing::call_command(command, std::move(args));
  if (responder.resolved) {
    try {
      (void)responder.resolved->dump();
    } catch (const nlohmann::json::exception& error) {
      fuzzing::violated(command + "'s answer does not serialise: " + error.what());
    }
  }
  return responder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = fuzzing::scratch_folder() + "/config/com.torvek.jottique";
  const std::string_view input = fuzzing::bytes_of(data, size);

  if (auto list = jottique::parse_recent_files(std::string(input))) {
    auto written = jottique::format_recent_files(list.value());
    if (!written) fuzzing::violated("a recent list that was read does not write: " + written.error());
    auto again = jottique::parse_recent_files(written.value());
    if (!again || again.value() != list.value()) {
      fuzzing::violated("the recent list does not read back: " + written.value());
    }
  }

  // Existing paths come back from the history, so make a few of them exist.
  call("save_document", {{"path", "exists.json"}, {"content", "{}"}});
  call("add_recent_file", {{"path", fuzzing::scratch_folder() + "/exists.json"}});
  write_bytes(folder + "/recent_files.json", input);
  write_bytes(folder + "/last_opened.txt", input);
  call("get_recent_files", nlohmann::json::object());
  call("get_last_opened_file", nlohmann::json::object());
  auto added = call("add_recent_file", {{"path", "exists.json"}});
  if (!added.resolved) fuzzing::violated("add_recent_file failed over a damaged list: " + added.rejected.value_or(""));
  auto recent = call("get_recent_files", nlohmann::json::object());
  if (!recent.resolved || !recent.resolved->is_array() || recent.resolved->empty() ||
      recent.resolved->front() != "exists.json") {
    fuzzing::violated("the added path is not first in the recent list");
  }
  return 0;
}
