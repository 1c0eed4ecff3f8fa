#pragma once
// The rows of the document and document-history commands: open_document,
// save_document, get_recent_files, add_recent_file, get_last_opened_file,
// save_last_opened_file. All run on the main thread.

#include <span>

#include "commands/command_row.h"

namespace jottique {

std::span<const CommandRow> storage_command_rows();

}  // namespace jottique
