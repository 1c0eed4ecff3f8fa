#pragma once
// Calls through dispatch_command as the page makes them, with a responder
// that keeps every answer.

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/dispatch_command.h"

namespace bridge_test {

using nlohmann::json;

// Records every answer, so a test can also check there was exactly one, and
// the thread that gave it.
class CapturingResponder : public host::Responder {
 public:
  void resolve(const json& value) override {
    ++answers;
    resolved = value;
    thread = std::this_thread::get_id();
  }
  void resolve_ordered(const nlohmann::ordered_json& value) override {
    resolved_text = value.dump();
    resolve(json(value));
  }
  void reject(const std::string& error_text) override {
    ++answers;
    rejected = error_text;
    thread = std::this_thread::get_id();
  }
  int answers = 0;
  std::optional<json> resolved;
  std::string resolved_text;  // as the page receives it, members in written order
  std::optional<std::string> rejected;
  std::thread::id thread;
};

struct Call {
  bool handled = false;
  std::shared_ptr<CapturingResponder> responder = std::make_shared<CapturingResponder>();

  // The answer as one text: the error, or the value's JSON text.
  std::string outcome() const {
    if (responder->rejected) return *responder->rejected;
    return responder->resolved ? "answered " + responder->resolved->dump() : "no answer";
  }
};

inline Call invoke(const std::string& command, std::variant<json, host::RawBytes> body) {
  Call call;
  host::Invocation invocation{command, std::move(body),
                              host::AppHandle{"com.torvek.jottique", "Jottique", "4.0.0", nullptr}, call.responder};
  call.handled = jottique::dispatch_command(std::move(invocation));
  return call;
}

// The body as the page's raw JSON text.
inline Call invoke(const std::string& command, const char* raw_body) { return invoke(command, json::parse(raw_body)); }

}  // namespace bridge_test
