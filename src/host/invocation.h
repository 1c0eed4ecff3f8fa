#pragma once
// One call from the page, as the host layer hands it to the command handler.
// Toolkit-neutral: no GTK or WebKit types appear here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

class WorkerPool;

// Answers one page call. Exactly one of resolve/reject takes effect; later
// calls are ignored. Implementations are safe to call from any thread: an
// answer given on a worker thread is posted back to the main loop.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  // For answers whose object members must reach the page in the order they
  // were written (records such as AppConfig). nlohmann::json sorts members,
  // so transports that keep order override this.
  virtual void resolve_ordered(const nlohmann::ordered_json& value) { resolve(nlohmann::json(value)); }
  virtual void reject(const std::string& error_text) = 0;
};

// The running application, as command bodies need it. Taken from the host,
// never from the page's arguments.
struct AppHandle {
  std::string identifier;          // "com.torvek.jottique"
  std::string name;                // "Jottique"
  std::string version;             // "4.0.0"
  WorkerPool* workers = nullptr;   // runs asynchronous commands (ai_process)
};

using RawBytes = std::vector<std::uint8_t>;

// A member of the page's argument object that the transport could not carry
// into JSON (a text with a lone surrogate, a value nested too deep, ...). It is
// left out of the body; reading it gives the argument error with this cause.
struct UnreadableArgument {
  std::string name;
  std::string cause;
};

struct Invocation {
  std::string command;
  // The argument body: a JSON value (an object as a rule) or raw bytes.
  std::variant<nlohmann::json, RawBytes> body;
  AppHandle app;
  std::shared_ptr<Responder> responder;
  std::vector<UnreadableArgument> unreadable = {};
};

// The argument error the page gets:
//   invalid args `path` for command `open_document`: <cause>
inline std::string argument_error_text(std::string_view command, std::string_view name, std::string_view cause) {
  return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

// Returns true when it took over the answer, false when the name is unknown
// (the host then rejects the call with "Command <name> not found").
using CommandHandler = std::function<bool(Invocation&&)>;

}  // namespace host
