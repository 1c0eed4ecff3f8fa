#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/content_policy.h"

namespace {

TEST(PagePolicy, AddsTheInlineScriptHashesToWhereScriptsMayComeFrom) {
  const std::vector<std::string_view> two = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::vector<std::string_view> none;
  struct Case {
    const char* policy;
    const std::vector<std::string_view>& hashes;
    const char* expected;
  } cases[] = {
      {"default-src 'self'; script-src 'self'; object-src 'none'", two,
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; object-src 'none'"},
      // Names are case-insensitive; spacing and empty directives are tidied.
      {"  SCRIPT-SRC 'self' ;; img-src * ", two, "SCRIPT-SRC 'self' 'sha256-AAA=' 'sha256-BBB='; img-src *"},
      // Without script-src, scripts follow default-src: the hashes join a copy of it.
      {"default-src 'self' data:; img-src *", two,
       "default-src 'self' data:; img-src *; script-src 'self' data: 'sha256-AAA=' 'sha256-BBB='"},
      {"default-src; img-src *", two, "default-src; img-src *; script-src 'sha256-AAA=' 'sha256-BBB='"},
      // Only the first script-src counts, as in the engine.
      {"script-src 'self'; script-src *", two, "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; script-src *"},
      // A policy that restricts no scripts needs no hashes.
      {"img-src *; object-src 'none'", two, "img-src *; object-src 'none'"},
      {"default-src 'self'; script-src 'self'", none, "default-src 'self'; script-src 'self'"},
      {"", two, ""},
      {" ; ", two, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::page_policy(c.policy, c.hashes), c.expected) << c.policy;
}

}  // namespace
