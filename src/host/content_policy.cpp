/*
 * Rewrites a content-security policy directive by directive: it splits the text on semicolons,
 * trims each part and drops the empty ones. The script hashes go to the first script-src, or, when
 * there is none, to a script-src built from the first default-src. The directives are joined again
 * with "; ", so the spacing between them is normalised.
 */
#include "host/content_policy.h"

#include <cctype>
#include <optional>
#include <vector>

namespace host {

namespace {

// Trims the characters std::isspace accepts from both ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The directive's sources (with their leading space) when it is the named
// directive; directive names are case-insensitive.
std::optional<std::string_view> sources_of(std::string_view directive, std::string_view name) {
  if (directive.size() < name.size()) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The name is given in lower case, so only the directive's letters are folded: "Script-Src
    // 'self'" matches script-src.
    if (std::tolower(static_cast<unsigned char>(directive[i])) != name[i]) return std::nullopt;
  }
  // The name must end at white space or at the end of the directive, so script-src-elem is not
  // taken for script-src.
  if (directive.size() > name.size() && !std::isspace(static_cast<unsigned char>(directive[name.size()]))) {
    return std::nullopt;
  }
  // For "default-src 'self'" this gives " 'self'", with its leading space kept so it can follow a
  // new directive name directly.
  return directive.substr(name.size());
}

void add_hashes(std::string& directive, std::span<const std::string_view> hashes) {
  for (auto hash : hashes) (directive += ' ') += hash;
}

}  // namespace

std::string page_policy(std::string_view policy, std::span<const std::string_view> script_hashes) {
  std::vector<std::string> directives;
  std::optional<std::string> default_sources;
  bool has_script_src = false;
  while (!policy.empty()) {
    std::size_t end = policy.find(';');
    std::string directive(trimmed(policy.substr(0, end)));
    // With no semicolon left, this part was the last one.
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    if (directive.empty()) continue;
    // Only the first of a name counts: the engine ignores repeats.
    if (!has_script_src && sources_of(directive, "script-src")) {
      has_script_src = true;
      add_hashes(directive, script_hashes);
    } else if (!default_sources) {
      if (auto sources = sources_of(directive, "default-src")) default_sources = std::string(*sources);
    }
    directives.push_back(std::move(directive));
  }
  // Without script-src or default-src, scripts are unrestricted and nothing is added. For example,
  // "default-src 'self'" with hash H becomes "default-src 'self'; script-src 'self' H".
  if (!has_script_src && default_sources && !script_hashes.empty()) {
    std::string directive = "script-src" + *default_sources;
    add_hashes(directive, script_hashes);
    directives.push_back(std::move(directive));
  }
  std::string out;
  for (const auto& directive : directives) out += (out.empty() ? "" : "; ") + directive;
  return out;
}

}  // namespace host
