#include "host/gtk/script_transport.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/gtk/gtk_host.h"
#include "host/gtk/script_value_json.h"
#include "host/page_scripts.h"

namespace host::gtk {

namespace {

using nlohmann::json;

std::thread::id main_thread_id;

// Holds the engine's reply object; answers once, always on the main thread.
class ScriptReplyResponder final : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}

  ~ScriptReplyResponder() override {
    if (!answered_.exchange(true)) {
      post("{\"ok\":false,\"error\":" + json("Command " + command_ + " was not answered").dump() + "}");
    } else {
      post({});  // only releases the engine objects on the main thread
    }
  }

  void resolve(const json& value) override {
    if (answered_.exchange(true)) return;
    post(json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace));
  }

  void resolve_ordered(const nlohmann::ordered_json& value) override {
    if (answered_.exchange(true)) return;
    nlohmann::ordered_json answer{{"ok", true}, {"value", value}};
    post(answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }

  void reject(const std::string& error_text) override {
    if (answered_.exchange(true)) return;
    post(json{{"ok", false}, {"error", error_text}}.dump(-1, ' ', false, json::error_handler_t::replace));
  }

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string text;  // empty: nothing to send, only release
  };

  // The reply and context are taken by the first post (the answer) and
  // released right after it.
  void post(std::string text) {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    if (!reply) return;
    reply_ = nullptr;
    context_ = nullptr;
    auto* pending = new Pending{reply, context, std::move(text)};
    if (std::this_thread::get_id() == main_thread_id) {
      deliver(pending);
    } else {
      g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
        deliver(static_cast<Pending*>(p));
        return G_SOURCE_REMOVE;
      }, pending, nullptr);
    }
  }

  static void deliver(Pending* pending) {
    if (!pending->text.empty()) {
      JSCValue* value = jsc_value_new_string(pending->context, pending->text.c_str());
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    }
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

// The bytes of a raw payload; nullopt where an element is no number, which
// the page's binding never sends.
std::optional<RawBytes> raw_bytes(const json& list) {
  RawBytes bytes;
  bytes.reserve(list.size());
  for (const auto& b : list) {
    if (!b.is_number()) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
  }
  return bytes;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  std::string command;
  std::variant<json, RawBytes> body = json::object();
  bool well_formed = false;
  if (jsc_value_is_object(message)) {
    json parsed = script_value_to_json(message);
    if (parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string()) {
      well_formed = true;
      command = parsed["cmd"].get<std::string>();
      if (parsed.contains("raw") && parsed["raw"].is_array()) {
        auto bytes = raw_bytes(parsed["raw"]);
        well_formed = bytes.has_value();
        if (bytes) body = std::move(*bytes);
      } else if (parsed.contains("args")) {
        body = std::move(parsed["args"]);
      }
    }
  }
  auto responder = std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(message), command);
  if (!well_formed) {
    responder->reject("invalid call: expected {id, cmd, args}");
    return TRUE;
  }
  CallOrigin origin{kMainWindowLabel, host->showing_app_origin()};
  host->router().route(command, std::move(body), origin, responder);
  return TRUE;
}

}  // namespace

void connect_script_transport(WebKitUserContentManager* manager, GtkHost* host) {
  main_thread_id = std::this_thread::get_id();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), host);
}

}  // namespace host::gtk
