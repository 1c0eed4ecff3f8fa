#pragma once
// Requests to the AI services (Anthropic Messages, OpenAI and OpenRouter
// chat completions) through one HTTPS client. Where the services live is
// fixed when the client is built; the program always uses the public
// endpoints, tests point a client at a loopback server.

#include <chrono>
#include <memory>
#include <string>

#include "commands/ai/ai_config_file.h"
#include "commands/ai/https_client.h"
#include "common/outcome.h"

namespace jottique::ai {

struct ServiceEndpoints {
  std::string anthropic_messages_url = "https://api.anthropic.com/v1/messages";
  std::string openai_base_url = "https://api.openai.com/v1";
  std::string openrouter_base_url = "https://openrouter.ai/api/v1";
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

class ServiceClient {
 public:
  // Error: "failed to build HTTP client: " + cause.
  static Outcome<std::shared_ptr<const ServiceClient>> build(ServiceEndpoints endpoints);

  // The answer text, or "Request failed: ...", "API error (...): ...",
  // "Failed to parse response: ...", "No content in API response" (or, for
  // an Anthropic answer cut before any text, a text that says so).
  Outcome<std::string> call_anthropic(const std::string& api_key, const std::string& system_prompt,
                                      const std::string& user_message, const AIConfigFile& settings) const;
  Outcome<std::string> call_openai_compatible(const std::string& api_key, const std::string& system_prompt,
                                              const std::string& user_message,
                                              const AIConfigFile& settings) const;

  const ServiceEndpoints& endpoints() const { return endpoints_; }

 private:
  ServiceClient(ServiceEndpoints endpoints, std::unique_ptr<HttpsClient> http);

  ServiceEndpoints endpoints_;
  std::unique_ptr<HttpsClient> http_;
};

// The process's one client, built on first use with the public endpoints
// (or those given to use_service_endpoints_for_testing). A failed build is
// retried by the next caller.
Outcome<std::shared_ptr<const ServiceClient>> shared_service_client();

// For the end-to-end test program only: call before the first AI request to
// send every request to a loopback mock instead of the public services.
void use_service_endpoints_for_testing(ServiceEndpoints endpoints);

}  // namespace jottique::ai
