#pragma once
// An in-process HTTPS server on 127.0.0.1 that stands in for the three AI
// services. It records every request and answers through a replaceable
// function; by default it echoes the user's message back as the answer.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "commands/ai/service_client.h"
#include "self_signed_certificate.h"

namespace ai_test {

struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;

  // Value of a header (names match without regard to case); "" when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

struct MockReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Hold the answer back this long before anything is sent.
  std::chrono::milliseconds delay{0};
  // Send the head and the first half of the body, then stall this long.
  std::chrono::milliseconds stall_in_body{0};
};

class MockServices {
 public:
  explicit MockServices(const std::string& folder);
  ~MockServices();

  // Endpoints of this mock, with its certificate as the only trusted one.
  jottique::ai::ServiceEndpoints endpoints(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  int port() const { return port_; }

  void answer_with(std::function<MockReply(const RecordedRequest&)> responder);
  // Ends every delay and stall now and for the rest of the mock's life.
  void release_held_replies();
  std::vector<RecordedRequest> requests();

  // The text the default responder answers for a request.
  static std::string echo_text(const RecordedRequest& request);
  static MockReply default_reply(const RecordedRequest& request);
  static std::string anthropic_answer(const std::string& text);
  static std::string chat_answer(const std::string& text);

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  void pause(std::chrono::milliseconds how_long);

  SelfSignedCertificate certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;

  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::function<MockReply(const RecordedRequest&)> responder_;
};

}  // namespace ai_test
