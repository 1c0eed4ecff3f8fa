/*
 * Exposes get_app_config and set_app_config to the page as main-thread command rows.
 */
#include "commands/app_config/app_config_command_rows.h"

#include <array>

#include "commands/app_config/app_config.h"

namespace jottique {
namespace {

using host::Invocation;

Outcome<Answer> run_get_app_config(const Invocation&) { return app_config_to_json(get_app_config()); }

Outcome<Answer> run_set_app_config(const Invocation& call) {
  // A missing or unreadable config is answered with the argument error before set_app_config runs;
  // success answers JSON null.
  OUTCOME_TRY(config, record_argument<AppConfig>(call, "config", deserialize_app_config));
  set_app_config(config);
  return Answer(nullptr);
}

constexpr std::array kAppConfigRows = {
    CommandRow{"get_app_config", RunsOn::main_thread, run_get_app_config},
    CommandRow{"set_app_config", RunsOn::main_thread, run_set_app_config},
};

}  // namespace

std::span<const CommandRow> app_config_command_rows() { return kAppConfigRows; }

}  // namespace jottique
