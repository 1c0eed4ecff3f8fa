/*
 * Runs an HTTPS server on a loopback port in its own thread. It records every POST and answers
 * through a replaceable responder, which by default echoes the last user message in the reply
 * shape of the endpoint that was called. endpoints points a client at this server. A reply can be
 * delayed or can stall halfway through its body; both waits go through pause, which
 * release_held_replies ends early. mutex_ guards requests_, responder_ and stopping_.
 */
#include "mock_services.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace ai_test {

std::string RecordedRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  // A missing header gives ""; use has_header to tell a missing header from an empty one.
  return found == headers.end() ? std::string() : found->second;
}

bool RecordedRequest::has_header(const std::string& name) const { return headers.find(name) != headers.end(); }

MockServices::MockServices(const std::string& folder) : certificate_(folder) {
  server_ = std::make_unique<httplib::SSLServer>(certificate_.certificate(), certificate_.key());
  if (!server_->is_valid()) throw std::runtime_error("mock server cannot start TLS");
  server_->set_keep_alive_timeout(1);
  // The ".*" pattern routes every POST path, and so all three endpoint prefixes, to handle.
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // A port that is not positive means no port could be bound on the loopback address.
  if (port_ <= 0) throw std::runtime_error("mock server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Requests made before the loop runs would wait in the backlog anyway,
  // but a test that closes the mock at once must not stop it before it starts.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MockServices::~MockServices() {
  // Waking any handler inside pause first lets stop and join finish without waiting out a reply's
  // delay.
  release_held_replies();
  server_->stop();
  thread_.join();
}

jottique::ai::ServiceEndpoints MockServices::endpoints(std::chrono::milliseconds timeout) const {
  const std::string origin = "https://127.0.0.1:" + std::to_string(port_);
  jottique::ai::ServiceEndpoints endpoints;
  endpoints.anthropic_messages_url = origin + "/v1/messages";
  endpoints.openai_base_url = origin + "/openai/v1";
  endpoints.openrouter_base_url = origin + "/openrouter/api/v1";
  endpoints.ca_file = certificate_.ca_file();
  endpoints.timeout = timeout;
  return endpoints;
}

void MockServices::answer_with(std::function<MockReply(const RecordedRequest&)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void MockServices::release_held_replies() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
}

std::vector<RecordedRequest> MockServices::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string MockServices::anthropic_answer(const std::string& text) {
  return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}.dump();
}

std::string MockServices::chat_answer(const std::string& text) {
  return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
}

std::string MockServices::echo_text(const RecordedRequest& request) {
  const auto body = nlohmann::json::parse(request.body);
  const auto& messages = body["messages"];
  // The last message is the user text; the system prompt comes from a top-level "system" field
  // when present, otherwise from the first message.
  const std::string user = messages.back()["content"].get<std::string>();
  const std::string system =
      body.contains("system") ? body["system"].get<std::string>() : messages.front()["content"].get<std::string>();
  const bool title_request = system.starts_with("Generate a concise title");
  return (title_request ? "title of " : "answer to ") + user;
}

MockReply MockServices::default_reply(const RecordedRequest& request) {
  MockReply reply;
  // Only the messages URL has exactly the path "/v1/messages"; the chat paths carry a prefix such
  // as "/openai/v1/chat/completions" and get the chat-completions shape.
  reply.body = request.path == "/v1/messages" ? anthropic_answer(echo_text(request)) : chat_answer(echo_text(request));
  return reply;
}

void MockServices::pause(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  // Returns after how_long, or at once when stopping_ is set, including when it was set before the
  // wait began.
  released_.wait_for(lock, how_long, [this] { return stopping_; });
}

void MockServices::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded{request.method, request.path, request.headers, request.body};
  std::function<MockReply(const RecordedRequest&)> responder;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded);
    // The responder is copied under the lock and run outside it, so a slow responder does not
    // block other requests from being recorded.
    responder = responder_;
  }
  const MockReply reply = responder ? responder(recorded) : default_reply(recorded);
  if (reply.delay.count() > 0) pause(reply.delay);
  response.status = reply.status;
  if (reply.stall_in_body.count() == 0) {
    response.set_content(reply.body, reply.content_type.c_str());
    return;
  }
  // Announce the whole length, send half, then stall: the client is left
  // waiting for the rest of a body whose head it already has.
  const std::size_t half = reply.body.size() / 2;
  const auto stall = reply.stall_in_body;
  // The body is copied into the provider lambda because reply goes out of scope when handle
  // returns. For a 10-byte body, 10 bytes are announced, the first call sends 5, and the next call
  // waits out the stall and then fails.
  const std::string body = reply.body;
  response.set_content_provider(body.size(), reply.content_type.c_str(),
                                [this, body, half, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  if (offset == 0) {
                                    sink.write(body.data(), half);
                                    return true;
                                  }
                                  pause(stall);
                                  return false;  // give up: the connection is closed
                                });
}

}  // namespace ai_test
