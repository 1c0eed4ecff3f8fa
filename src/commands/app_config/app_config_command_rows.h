#pragma once
// The rows of get_app_config and set_app_config (main thread).

#include <span>

#include "commands/command_row.h"

namespace jottique {

std::span<const CommandRow> app_config_command_rows();

}  // namespace jottique
