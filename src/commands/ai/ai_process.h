#pragma once
// ai_process: sends a note's text to the AI service the user chose and, when
// the note has no title, asks the same service for one. Runs on a worker
// thread; several calls may run at once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/ai/service_client.h"
#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

struct AIProcessResult {
  std::string title;
  std::string response;
};

namespace ai {
extern const std::string kDefaultSystemPrompt;
extern const std::string kTitlePrompt;

// Where ai_process gets its service client (the shared one in the program).
using ServiceClientSource = std::function<Outcome<std::shared_ptr<const ServiceClient>>()>;
}  // namespace ai

Outcome<AIProcessResult> ai_process(const host::AppHandle& app, const std::string& prompt,
                                    const std::string& content, const std::optional<std::string>& title,
                                    const ai::ServiceClientSource& clients = ai::shared_service_client);

// {"title":...,"response":...}
nlohmann::ordered_json serialize_ai_process_result(const AIProcessResult& result);

}  // namespace jottique
