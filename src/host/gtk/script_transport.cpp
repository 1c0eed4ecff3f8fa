#include "host/gtk/script_transport.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gtk/gtk_host.h"
#include "host/gtk/script_answer.h"
#include "host/gtk/script_binding.h"
#include "host/gtk/script_garbage.h"
#include "host/gtk/script_value_json.h"
#include "host/gtk/text_chunks.h"

namespace host::gtk {

namespace {

using nlohmann::json;

std::thread::id main_thread_id;

// Only touched on the main thread, where every message arrives.
TextChunks& text_chunks() {
  static TextChunks chunks;
  return chunks;
}

// How often held texts are looked at to let go of unused ones
// (TextChunks::kUnusedFor).
constexpr guint kUnusedCheckSeconds = 30;
guint unused_check = 0;

void release_unused_texts_later() {
  if (unused_check != 0 || !text_chunks().holds_texts()) return;
  unused_check = g_timeout_add_seconds(kUnusedCheckSeconds, [](gpointer) -> gboolean {
    text_chunks().release_unused();
    if (text_chunks().holds_texts()) return G_SOURCE_CONTINUE;
    unused_check = 0;
    give_back_freed_memory();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The page opening a document: the chunks kept from the last one's saves
// are not in its text.
constexpr const char* kOpenDocumentCommand = "open_document";

// Text answers from this size on are kept for the page's next save: the
// page sends texts in chunks from 2^21 UTF-16 units, never fewer bytes.
constexpr std::size_t kKeptAnswerBytes = std::size_t{1} << 21;
std::size_t answers_kept = 0;

// Holds the engine's reply object; answers once, always on the main thread.
class ScriptReplyResponder final : public Responder {
 public:
  // A long text answer to the app's own page is kept for its next save
  // (`keeps_texts`; see text_chunks.h).
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context, std::string command,
                       bool keeps_texts = false)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)),
        keeps_texts_(keeps_texts) {}

  ~ScriptReplyResponder() override {
    if (!answered_.exchange(true)) {
      post(json_answer("{\"ok\":false,\"error\":" + json("Command " + command_ + " was not answered").dump() + "}"));
    } else {
      post({});  // only releases the engine objects on the main thread
    }
  }

  void resolve(const json& value) override {
    if (answered_.exchange(true)) return;
    // A text (a whole document) is not written into JSON here and parsed
    // again in the page (see value_of).
    if (value.is_string()) return post(text_answer(value.get_ref<const std::string&>()));
    post(json_answer(json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace)));
  }

  void resolve_ordered(const nlohmann::ordered_json& value) override {
    if (answered_.exchange(true)) return;
    if (value.is_string()) return post(text_answer(value.get_ref<const std::string&>()));
    nlohmann::ordered_json answer{{"ok", true}, {"value", value}};
    post(json_answer(answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
  }

  void reject(const std::string& error_text) override {
    if (answered_.exchange(true)) return;
    post(json_answer(json{{"ok", false}, {"error", error_text}}.dump(-1, ' ', false, json::error_handler_t::replace)));
  }

 private:
  struct Answer {
    std::string json_text;  // {ok, value|error} as JSON text
    std::string text;       // or the value of {ok: true, value: text}
    bool is_text = false;   // neither: nothing to send, only release
    // The text, still the command's own while it is answered on the main
    // thread (a document of many megabytes is then not copied); else `text`.
    std::string_view text_view;
  };

  static Answer json_answer(std::string json_text) {
    Answer answer;
    answer.json_text = std::move(json_text);
    return answer;
  }

  // Copied only where it is delivered later, on the main thread.
  static Answer text_answer(const std::string& text) {
    Answer answer;
    answer.is_text = true;
    if (std::this_thread::get_id() == main_thread_id) {
      answer.text_view = text;
    } else {
      answer.text = text;
    }
    return answer;
  }

  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    Answer answer;
    std::string command;
    bool keeps_texts;
  };

  // The reply and context are taken by the first post (the answer) and
  // released right after it.
  void post(Answer answer) {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    if (!reply) return;
    reply_ = nullptr;
    context_ = nullptr;
    auto* pending = new Pending{reply, context, std::move(answer), command_, keeps_texts_};
    if (std::this_thread::get_id() == main_thread_id) {
      deliver(pending);
    } else {
      g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
        deliver(static_cast<Pending*>(p));
        return G_SOURCE_REMOVE;
      }, pending, nullptr);
    }
  }

  static JSCValue* value_of(const Pending& pending) {
    const Answer& answer = pending.answer;
    if (!answer.is_text) return answer_value(pending.context, answer.json_text, pending.command);
    const std::string_view text = answer.text_view.data() != nullptr ? answer.text_view : answer.text;
    if (answers_as_text(text)) {
      std::string kept_as;
      if (pending.keeps_texts && text.size() >= kKeptAnswerBytes) {
        kept_as = "answer-" + std::to_string(++answers_kept);
        text_chunks().keep_answer(kept_as, std::string(text));
        release_unused_texts_later();
      }
      if (JSCValue* value = text_answer_value(pending.context, text, kept_as)) return value;
    }
    // What the engine cannot take as it is goes the way of every other answer.
    const json value{{"ok", true}, {"value", std::string(text)}};
    return answer_value(pending.context, value.dump(-1, ' ', false, json::error_handler_t::replace), pending.command);
  }

  static void deliver(Pending* pending) {
    if (pending->answer.is_text || !pending->answer.json_text.empty()) {
      JSCValue* value = value_of(*pending);
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
      const Answer& sent = pending->answer;  // a text is in one of text_view and text
      collect_script_garbage_soon(pending->context,
                                  sent.is_text ? sent.text_view.size() + sent.text.size() : sent.json_text.size());
    }
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  bool keeps_texts_;
  std::atomic<bool> answered_{false};
};

constexpr const char* kInvalidCall = "invalid call: expected {id, cmd, args}";
// The transport's own calls, answered here and never routed:
//   __ipc:text_chunk {call, member, index, text}      one chunk of a long text (the first
//                                                     may add length: the whole text's)
//   __ipc:call_with_texts {call, chunks, cmd, args}   the call, its texts sent ahead
//                                                     (chunks: member -> number of chunks)
//   __ipc:keep_ranges {of, ranges: [[name, start, end], ...]}
//                                                     parts of a kept answer to keep as chunks
// A chunk may carry, instead of text, kept: the names of chunks kept from
// the last call (or of ranges of an answer), in order; with text it may
// carry keep: the name to keep it under (see text_chunks.h).
constexpr const char* kTextChunkCommand = "__ipc:text_chunk";
constexpr const char* kCallWithTextsCommand = "__ipc:call_with_texts";
constexpr const char* kKeepRangesCommand = "__ipc:keep_ranges";
// Where a message cannot be read whole, its members are read one by one this
// many objects deep: the message, its arguments and the arguments of a call
// with texts.
constexpr int kReadLevels = 3;

struct Call {
  std::string command;
  std::variant<json, RawBytes> body = json::object();
  std::vector<UnreadablePart> unreadable;  // left out of the message as read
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

// The members of the arguments at `args_path` that could not be read (what
// lies deeper counts for the member it is in); nullopt where anything else in
// the message could not be read, which leaves the call unreadable.
std::optional<std::vector<UnreadableArgument>> unreadable_arguments(const Call& call,
                                                                    const std::vector<std::string>& args_path) {
  std::vector<UnreadableArgument> arguments;
  for (const auto& part : call.unreadable) {
    if (part.path.size() <= args_path.size() || !std::equal(args_path.begin(), args_path.end(), part.path.begin())) {
      return std::nullopt;
    }
    std::string inside;  // where in the member, when deeper
    for (auto name = part.path.begin() + args_path.size() + 1; name != part.path.end(); ++name) {
      inside += (inside.empty() ? "" : ".") + *name;
    }
    arguments.push_back({part.path[args_path.size()], inside.empty() ? part.cause : "`" + inside + "`: " + part.cause});
  }
  return arguments;
}

// The call a message carries; nullopt for a malformed message.
std::optional<Call> call_of(ReadMessage read) {
  json& message = read.value;
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;
  Call call{message["cmd"].get<std::string>(), json::object(), {}};
  if (message.contains("raw") && message["raw"].is_array()) {
    auto bytes = raw_bytes(message["raw"]);
    if (!bytes) return std::nullopt;
    call.body = std::move(*bytes);
  } else if (message.contains("args")) {
    call.body = std::move(message["args"]);
  }
  call.unreadable = std::move(read.unreadable);
  return call;
}

bool is_text(const json& args, const char* key) { return args.contains(key) && args[key].is_string(); }

// A non-empty list of names; nullopt where it is not.
std::optional<std::vector<std::string>> names_of(const json& list) {
  if (!list.is_array() || list.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& name : list) {
    if (!name.is_string()) return std::nullopt;
    names.push_back(name.get<std::string>());
  }
  return names;
}

void store_text_chunk(Call& chunk, Responder& responder) {
  auto* args = std::get_if<json>(&chunk.body);
  if (args == nullptr || !chunk.unreadable.empty() || !args->is_object() || !is_text(*args, "call") ||
      !is_text(*args, "member") || is_text(*args, "text") == args->contains("kept") || !args->contains("index") ||
      !(*args)["index"].is_number_unsigned()) {
    return responder.reject(kInvalidCall);
  }
  // The first chunk may name the whole text's length; a chunk without it (or
  // with anything else there) is taken all the same.
  const auto length = args->find("length");
  const std::size_t total_units =
      length != args->end() && length->is_number_unsigned() ? length->get<std::size_t>() : 0;
  const auto& call = (*args)["call"].get_ref<const std::string&>();
  const auto& member = (*args)["member"].get_ref<const std::string&>();
  const auto index = (*args)["index"].get<std::size_t>();
  bool stored;
  if (args->contains("kept")) {
    const auto kept = names_of((*args)["kept"]);
    stored = kept && text_chunks().add_kept(call, member, index, *kept, total_units);
  } else {
    const std::string keep_as = is_text(*args, "keep") ? (*args)["keep"].get<std::string>() : std::string();
    stored = text_chunks().add(call, member, index, std::move((*args)["text"].get_ref<std::string&>()),
                               total_units, keep_as);
  }
  if (!stored) return responder.reject(kInvalidCall);
  responder.resolve(nullptr);
}

// Ranges as [name, start, end]; nullopt where one is not.
std::optional<std::vector<TextChunks::Range>> ranges_of(const json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<TextChunks::Range> ranges;
  for (const auto& item : list) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !item[1].is_number_unsigned() ||
        !item[2].is_number_unsigned()) {
      return std::nullopt;
    }
    ranges.push_back({item[0].get<std::string>(), item[1].get<std::size_t>(), item[2].get<std::size_t>()});
  }
  return ranges;
}

void keep_answer_ranges(Call& message, Responder& responder) {
  auto* args = std::get_if<json>(&message.body);
  std::optional<std::vector<TextChunks::Range>> ranges;
  if (args != nullptr && message.unreadable.empty() && args->is_object() && is_text(*args, "of") &&
      args->contains("ranges")) {
    ranges = ranges_of((*args)["ranges"]);
  }
  // Whatever the outcome, the answer is let go.
  const std::string of = ranges ? (*args)["of"].get<std::string>() : std::string();
  if (!text_chunks().keep_answer_ranges(of, ranges.value_or(std::vector<TextChunks::Range>{}))) {
    return responder.reject(kInvalidCall);
  }
  responder.resolve(nullptr);
}

// Whether every chunk the call names arrived, and no other.
bool all_chunks_arrived(const json& expected, const TextChunks::ChunkCounts& arrived) {
  if (!expected.is_object() || expected.size() != arrived.size()) return false;
  for (const auto& [member, count] : arrived) {
    auto found = expected.find(member);
    if (found == expected.end() || !found->is_number_unsigned() || found->get<std::size_t>() != count) return false;
  }
  return true;
}

// Turns call_with_texts into the call it carries, the texts sent ahead among
// its arguments; false where that is not possible (the page then makes the
// plain call).
bool unwrap_call_with_texts(Call& call) {
  auto* args = std::get_if<json>(&call.body);
  if (args == nullptr || !args->is_object() || !is_text(*args, "call") || !is_text(*args, "cmd") ||
      !args->contains("chunks") || !args->contains("args") || !(*args)["args"].is_object()) {
    return false;
  }
  // Members of the inner arguments that could not be read are the inner
  // call's; nothing else may be unreadable.
  if (!unreadable_arguments(call, {"args", "args"})) return false;
  auto arrived = text_chunks().take((*args)["call"].get<std::string>());
  if (!arrived || !all_chunks_arrived((*args)["chunks"], arrived->chunks)) return false;
  json inner = std::move((*args)["args"]);
  for (auto& [member, text] : arrived->texts) inner[member] = std::move(text);
  call.command = (*args)["cmd"].get<std::string>();
  call.body = std::move(inner);
  for (auto& unreadable : call.unreadable) unreadable.path.erase(unreadable.path.begin());
  return true;
}

// Every frame can post to the channel, and the engine does not say which one
// did: only the main frame's binding knows the page key.
bool carries_page_key(JSCValue* message, const std::string& key) {
  if (key.empty() || !jsc_value_is_object(message)) return false;
  JSCValue* value = jsc_value_object_get_property(message, "key");
  bool same = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    same = text && key == text;
    g_free(text);
  }
  g_object_unref(value);
  return same;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  std::optional<Call> call;
  if (jsc_value_is_object(message)) call = call_of(read_script_message(message, kMaxMessageNesting, kReadLevels));
  JSCContext* context = jsc_value_get_context(message);
  // Only the app's own page may send texts ahead; for any other the router
  // refuses these names like every own command.
  const bool own_page = host->showing_app_origin() && carries_page_key(message, host->page_key());
  if (call && own_page && call->command == kTextChunkCommand) {
    ScriptReplyResponder responder(reply, context, call->command);
    store_text_chunk(*call, responder);
    release_unused_texts_later();
    collect_script_garbage_soon(context, kCollectAfterBytes);  // a chunk is part of a long text
    return TRUE;
  }
  if (call && own_page && call->command == kKeepRangesCommand) {
    ScriptReplyResponder responder(reply, context, call->command);
    keep_answer_ranges(*call, responder);
    return TRUE;
  }
  if (call && own_page && call->command == kCallWithTextsCommand && !unwrap_call_with_texts(*call)) call.reset();
  if (call && own_page && call->command == kOpenDocumentCommand && text_chunks().holds_texts()) {
    text_chunks().release_kept();
    give_back_freed_memory();
  }
  std::optional<std::vector<UnreadableArgument>> unreadable;
  if (call) unreadable = unreadable_arguments(*call, {"args"});
  auto responder =
      std::make_shared<ScriptReplyResponder>(reply, context, call ? call->command : std::string(), own_page);
  if (!call || !unreadable) {
    responder->reject(kInvalidCall);
    return TRUE;
  }
  CallOrigin origin{kMainWindowLabel, own_page};
  host->router().route(call->command, std::move(call->body), origin, responder, std::move(*unreadable));
  return TRUE;
}

}  // namespace

void release_page_texts() {
  if (!text_chunks().holds_texts()) return;
  text_chunks().release();
  give_back_freed_memory();
}

void connect_script_transport(WebKitUserContentManager* manager, GtkHost* host) {
  main_thread_id = std::this_thread::get_id();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), host);
}

}  // namespace host::gtk
