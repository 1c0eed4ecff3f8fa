#include "commands/ai/https_client.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <curl/curl.h>

#include "commands/ai/text_utf8.h"
#include "common/os_error.h"

namespace jottique::ai {
namespace {

// curl_global_init must run once before any other libcurl call.
Outcome<void> initialise_libcurl() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) return fail(curl_easy_strerror(result));
  return {};
}

// A header value may not carry control characters: a line break would end
// the header early and let the rest of the value pose as further headers.
bool can_stand_in_header(const std::string& value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Keeps SIGPIPE from ending the process while this thread talks to a peer
// that has gone away: the signal is blocked for the request and any that
// arrived is taken off the thread before the mask is restored. (Setting
// the signal's disposition instead would race with other threads.)
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~SigpipeBlock() {
    if (!blocked_) return;
    if (!already_pending_) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool already_pending_ = false;
  bool blocked_ = false;
};

struct Transfer {
  CURL* easy = nullptr;
  HttpExchange exchange;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->exchange.body.append(data, size * count);
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response head begins (after a 1xx interim one, for instance).
    transfer->exchange.content_type.clear();
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer->exchange.head_received = true;
      transfer->exchange.status = status;
    }
  } else if (line.size() > 13 && strncasecmp(line.data(), "content-type:", 13) == 0) {
    std::string_view value = line.substr(13);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    transfer->exchange.content_type = std::string(value);
  }
  return size * count;
}

void lock_shared_data(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
  static_cast<std::mutex*>(locks)[data].lock();
}

void unlock_shared_data(CURL*, curl_lock_data data, void* locks) { static_cast<std::mutex*>(locks)[data].unlock(); }

std::string failure_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    text += ": ";
    text += detail;
  }
  return to_valid_utf8(text);
}

}  // namespace

HttpsClient::HttpsClient(HttpsClientSettings settings)
    : settings_(std::move(settings)), share_locks_(new std::mutex[CURL_LOCK_DATA_LAST]) {}

HttpsClient::~HttpsClient() {
  if (share_ != nullptr) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

Outcome<std::unique_ptr<HttpsClient>> HttpsClient::build(HttpsClientSettings settings) {
  OUTCOME_CHECK(initialise_libcurl());
  if (!settings.ca_file.empty()) {
    // A trust store that cannot be read would fail every request later on.
    const int fd = ::open(settings.ca_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot read CA file: " + last_os_error_text());
    ::close(fd);
  }
  if (settings.timeout.count() <= 0) return fail("the time-out must be positive");

  std::unique_ptr<HttpsClient> client(new HttpsClient(std::move(settings)));
  // Name look-ups and TLS sessions are shared; connections are not, since
  // libcurl does not support sharing a connection pool across threads that
  // run transfers at the same time.
  CURLSH* share = curl_share_init();
  if (share == nullptr) return fail("cannot create the shared cache");
  client->share_ = share;
  const bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lock_shared_data) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlock_shared_data) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_USERDATA, client->share_locks_.get()) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) return fail("cannot configure the shared cache");
  return client;
}

HttpExchange HttpsClient::post(const std::string& url, const HttpHeaders& headers, const std::string& body) const {
  Transfer transfer;
  for (const auto& [name, value] : headers) {
    if (!can_stand_in_header(value)) {
      transfer.exchange.failure =
          "builder error: the value of header " + name + " holds a character that cannot be sent";
      return transfer.exchange;
    }
  }

  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    transfer.exchange.failure = "cannot start a request";
    return transfer.exchange;
  }
  transfer.easy = easy;
  curl_slist* header_list = nullptr;
  bool listed = true;
  for (const auto& [name, value] : headers) {
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_slist_append(header_list, line.c_str());
    if (extended == nullptr) {
      listed = false;
      break;
    }
    header_list = extended;
  }

  char detail[CURL_ERROR_SIZE] = {};
  CURLcode code = listed ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.ca_file.empty()) set(CURLOPT_CAINFO, settings_.ca_file.c_str());
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  set(CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  set(CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_POSTFIELDS, body.data());
  set(CURLOPT_HTTPHEADER, header_list);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_ERRORBUFFER, detail);
  if (code == CURLE_OK) {
    SigpipeBlock no_sigpipe;
    code = curl_easy_perform(easy);
  }
  if (code != CURLE_OK) transfer.exchange.failure = failure_text(code, detail);

  curl_easy_cleanup(easy);
  curl_slist_free_all(header_list);
  return transfer.exchange;
}

}  // namespace jottique::ai
