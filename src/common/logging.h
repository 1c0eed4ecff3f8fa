#pragma once
// One named logger per module path ("app_lib::menu", "app_lib::commands::ai").
// No sink is installed by default, so log lines go nowhere unless a sink is
// added (tests add a capturing sink to check what is and is not logged).

#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace jottique {

// The logger for a module path; created on first use, shared afterwards.
std::shared_ptr<spdlog::logger> module_logger(const std::string& target);

// Adds a sink to every module logger, present and future.
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace jottique
