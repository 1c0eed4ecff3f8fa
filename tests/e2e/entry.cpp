// The test entry binary: the same program as `jottique`, plus what the
// end-to-end tests need. WebDriver may drive its view, and it takes options:
//
//   --fail-context          the context code fails
//   --fail-setup=TEXT       the setup hook fails with TEXT
//   --ai-base=URL           AI requests go to URL/anthropic/v1/messages,
//                           URL/openai/v1 and URL/openrouter/api/v1
//   --ai-ca=FILE            trust the certificate authority in FILE for them
//
// and answers three test-only own commands:
//   e2e_emit {event, payload}   emits a native event to the page
//   e2e_window                  the main window's state (title, size, boxes)
//   e2e_close_message_boxes     presses OK on every open message box
//
// Unknown arguments are ignored (WebKitWebDriver adds its own).

#include <cstring>
#include <string>

#include "commands/ai/service_client.h"
#include "host/test_probe.h"
#include "lib/run.h"

namespace {

host::App* running_app = nullptr;

bool test_commands(const host::Invocation& call) {
  const nlohmann::json* args = std::get_if<nlohmann::json>(&call.body);
  if (call.command == "e2e_emit") {
    if (!args || !args->is_object() || !args->contains("event")) {
      call.responder->reject("e2e_emit needs {event, payload}");
    } else if (!running_app) {
      call.responder->reject("the application is not running yet");
    } else {
      bool delivered = running_app->emit(args->at("event").get<std::string>(), args->value("payload", nlohmann::json()));
      call.responder->resolve(delivered);
    }
    return true;
  }
  if (call.command == "e2e_window") {
    call.responder->resolve(host::test_probe::window_state());
    return true;
  }
  if (call.command == "e2e_close_message_boxes") {
    host::test_probe::close_message_boxes();
    call.responder->resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  jottique::StartupOptions options;
  options.automation = true;
  std::string ai_base;
  std::string ai_ca;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--fail-context") {
      options.fail_context = true;
    } else if (arg.rfind("--fail-setup=", 0) == 0) {
      options.fail_setup = arg.substr(std::strlen("--fail-setup="));
    } else if (arg.rfind("--ai-base=", 0) == 0) {
      ai_base = arg.substr(std::strlen("--ai-base="));
    } else if (arg.rfind("--ai-ca=", 0) == 0) {
      ai_ca = arg.substr(std::strlen("--ai-ca="));
    }
  }
  if (!ai_base.empty()) {
    jottique::ai::ServiceEndpoints endpoints;
    endpoints.anthropic_messages_url = ai_base + "/anthropic/v1/messages";
    endpoints.openai_base_url = ai_base + "/openai/v1";
    endpoints.openrouter_base_url = ai_base + "/openrouter/api/v1";
    endpoints.ca_file = ai_ca;
    jottique::ai::use_service_endpoints_for_testing(endpoints);
  }
  options.after_setup = [](host::App& app) { running_app = &app; };
  options.before_dispatch = test_commands;
  jottique::run_with(std::move(options));
}
