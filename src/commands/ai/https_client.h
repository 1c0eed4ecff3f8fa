#pragma once
// The one HTTPS client of the AI requests, over libcurl. Only https is
// spoken, certificates and host names are verified, redirects are not
// followed, and every request is bounded by one whole-request time-out.
// Safe for concurrent use: each request has its own transfer and
// connection; the TLS-session and name caches are shared under locks.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/outcome.h"

namespace jottique::ai {

struct HttpsClientSettings {
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What came back from one POST, as far as it got.
struct HttpExchange {
  // A response head (status line and headers of the final response) arrived.
  bool head_received = false;
  long status = 0;
  std::string content_type;
  std::string body;
  // Why sending or receiving stopped early (before or after the head).
  std::optional<std::string> failure;
};

class HttpsClient {
 public:
  // Error: the cause of the failure ("failed to build HTTP client" is added
  // by the caller).
  static Outcome<std::unique_ptr<HttpsClient>> build(HttpsClientSettings settings);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Headers are sent in the given order. A header value holding a control
  // character is refused before anything is sent.
  HttpExchange post(const std::string& url, const HttpHeaders& headers, const std::string& body) const;

  const HttpsClientSettings& settings() const { return settings_; }

 private:
  explicit HttpsClient(HttpsClientSettings settings);

  HttpsClientSettings settings_;
  void* share_ = nullptr;  // CURLSH*
  std::unique_ptr<std::mutex[]> share_locks_;  // one per kind of shared data
};

}  // namespace jottique::ai
