#pragma once
// The table of the program's own commands, gathered from the command
// families' rows. Start-up's alone: no family includes it.

#include <span>
#include <string_view>

#include "commands/command_row.h"

namespace jottique {

std::span<const CommandRow> command_table();

// Whole-name, byte-for-byte, case-sensitive match; nullptr when unknown.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name);

}  // namespace jottique
