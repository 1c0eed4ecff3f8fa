#pragma once
// The address of the project's public source repository. The Help menu opens
// it, and requests to OpenRouter name it as their referring page, so both say
// the same thing from one place.

#include <string_view>

namespace jottique {

inline constexpr std::string_view kRepositoryUrl = "https://github.com/torvek/jottique";

}  // namespace jottique
