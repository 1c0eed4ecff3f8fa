#pragma once
// The content-security policy the app scheme sends with the page: the
// manifest's policy with the hashes of the page's inline scripts added.

#include <span>
#include <string>
#include <string_view>

namespace host {

// The policy with the hashes added to the sources scripts may come from:
// to script-src, or where the policy has none, to a script-src made from its
// default-src. A policy that restricts no scripts is left as it is, and an
// empty policy stays empty (none is sent).
std::string page_policy(std::string_view policy, std::span<const std::string_view> script_hashes);

}  // namespace host
