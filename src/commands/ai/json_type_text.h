#pragma once
// The JSON reader's type-error text: "invalid type: integer `5`, expected a
// string", naming what was found and what was wanted.

#include <string>

#include <nlohmann/json.hpp>

namespace jottique::ai {

std::string json_type_error(const nlohmann::json& found, const std::string& expected);

}  // namespace jottique::ai
