/*
 * Keeps one process-wide registry, guarded by a mutex, of named loggers and the sinks they all
 * share. module_logger returns the cached logger for a target, or builds a new one from the
 * current sink list. add_log_sink and remove_log_sink change that list and every logger already
 * made, so present and future loggers see the same sinks.
 */
#include "common/logging.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace jottique {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
};

// A function-local static is built on the first call, so the registry exists before any logger is
// requested, whatever the order of static initialisation.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::shared_ptr<spdlog::logger> module_logger(const std::string& target) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto found = reg.loggers.find(target);
  if (found != reg.loggers.end()) return found->second;
  // A new logger starts with the sinks present now; later changes reach it through add_log_sink
  // and remove_log_sink.
  auto logger = std::make_shared<spdlog::logger>(target, reg.sinks.begin(), reg.sinks.end());
  // Trace messages are dropped at the logger; debug and above reach the sinks.
  logger->set_level(spdlog::level::debug);
  reg.loggers.emplace(target, logger);
  return logger;
}

void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.sinks.push_back(sink);
  for (auto& [name, logger] : reg.loggers) logger->sinks().push_back(sink);
}

void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  // std::erase removes every copy of this sink pointer, so a sink added twice is removed entirely.
  std::erase(reg.sinks, sink);
  for (auto& [name, logger] : reg.loggers) std::erase(logger->sinks(), sink);
}

}  // namespace jottique
