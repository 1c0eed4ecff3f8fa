/*
 * Looks up a provider's default model by exact id in the ai_providers table.
 */
#include "common/app_facts.h"

#include <algorithm>

namespace jottique {

std::string_view default_model_of(std::string_view id) {
  auto providers = ai_providers();
  // A linear search: the first row whose id matches wins.
  auto found = std::find_if(providers.begin(), providers.end(), [id](const AiProvider& row) { return row.id == id; });
  return found == providers.end() ? std::string_view() : found->default_model;
}

}  // namespace jottique
