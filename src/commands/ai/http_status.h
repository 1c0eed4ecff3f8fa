#pragma once
// An HTTP status as error texts show it: "401 Unauthorized", or
// "529 <unknown status code>" for a code without a standard reason phrase.

#include <string>

namespace jottique::ai {

std::string status_with_reason(long status);

}  // namespace jottique::ai
