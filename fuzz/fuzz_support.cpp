/*
 * Supports the fuzz targets. scratch_folder creates a temporary folder once, enters it, points the
 * config, home and state variables inside it, and aims the AI service endpoints at a loopback port
 * with a short time-out; an exit handler deletes the tree again. call_command builds an invocation
 * with a fixed app handle and a RecordingResponder, dispatches it, and aborts through violated
 * unless the bridge took the command and the responder counted exactly one answer. strictly_utf8
 * is a separate decoder that targets compare the program's own checks against.
 */
#include "fuzz_support.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "commands/ai/service_client.h"
#include "lib/dispatch_command.h"

namespace fuzzing {

void violated(const std::string& what) {
  std::fprintf(stderr, "PROPERTY VIOLATED: %s\n", what.c_str());
  std::abort();
}

namespace {

// A function-local static holds the path. It stays empty until scratch_folder succeeds, and
// remove_scratch uses that empty state to do nothing.
std::string& folder() {
  static std::string path;
  return path;
}

void remove_scratch() {
  if (folder().empty()) return;
  // Leaves the folder before deleting it, and gives up if that fails. FTW_DEPTH visits children
  // before their parents, so each folder is empty when it is removed. FTW_PHYS keeps the walk from
  // following symbolic links out of the tree. A nonzero result from remove stops the walk.
  if (::chdir("/") != 0) return;
  ::nftw(
      folder().c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
      64, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& scratch_folder() {
  if (!folder().empty()) return folder();
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the six X's in place, which is
  // why templ.data() is passed.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/jottique-fuzz-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) violated("cannot create a scratch folder");
  folder() = templ;
  // The exit handler is registered only after the path is stored, so it deletes the folder just
  // made.
  std::atexit(remove_scratch);
  // Entering the folder comes before the environment variables, which name subfolders of it.
  if (::chdir(templ.c_str()) != 0) violated("cannot enter the scratch folder");
  ::setenv("XDG_CONFIG_HOME", (templ + "/config").c_str(), 1);
  ::setenv("HOME", (templ + "/home").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (templ + "/state").c_str(), 1);
  // A loopback address with a 200 ms time-out makes any service request fail quickly without
  // leaving the machine.
  jottique::ai::ServiceEndpoints nowhere;
  nowhere.anthropic_messages_url = "https://127.0.0.1:9/v1/messages";
  nowhere.openai_base_url = "https://127.0.0.1:9/v1";
  nowhere.openrouter_base_url = "https://127.0.0.1:9/api/v1";
  nowhere.timeout = std::chrono::milliseconds(200);
  jottique::ai::use_service_endpoints_for_testing(nowhere);
  return folder();
}

void RecordingResponder::resolve(const nlohmann::json& value) {
  // Every call counts, so a responder that is answered twice, or both resolved and rejected, shows
  // call_command a count of 2.
  ++answers;
  resolved = value;
}

void RecordingResponder::reject(const std::string& error_text) {
  ++answers;
  rejected = error_text;
}

host::AppHandle app_handle(const std::string& identifier) {
  host::AppHandle app;
  app.identifier = identifier;
  app.name = "Jottique";
  app.version = "4.0.0";
  return app;
}

bool strictly_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned int code;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF reach the else and fail. Continuation bytes cannot start
    // a character, and C0 or C1 could only form overlong two-byte codes.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input fails instead of reading past it.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong three- and four-byte forms fail; two-byte ones were already excluded by the
    // lead-byte range. Example: E0 80 80 decodes to 0 and fails here.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    // Example: F4 90 80 80 decodes to 0x110000 and fails here, though its lead byte was accepted.
    if (code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

RecordingResponder call_command(const std::string& command, nlohmann::json args) {
  host::Invocation invocation;
  invocation.command = command;
  invocation.body = std::move(args);
  invocation.app = app_handle("com.torvek.jottique");
  auto responder = std::make_shared<RecordingResponder>();
  invocation.responder = responder;
  // A false result from dispatch means the bridge did not take the command name. The copy returned
  // below keeps the recorded answer for the target to inspect.
  if (!jottique::dispatch_command(std::move(invocation)) || responder->answers != 1) {
    violated(command + " was not answered once");
  }
  return *responder;
}

}  // namespace fuzzing
