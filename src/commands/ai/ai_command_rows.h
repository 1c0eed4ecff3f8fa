#pragma once
// The rows of get_ai_config, set_ai_config (main thread) and ai_process,
// which blocks for the service requests and so runs as a worker task.

#include <span>

#include "commands/command_row.h"

namespace jottique {

std::span<const CommandRow> ai_command_rows();

}  // namespace jottique
