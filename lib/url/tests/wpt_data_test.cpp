// The JSON pre-processing that every conformance test depends on: a fault here would silently
// change WPT inputs, so it gets its own table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "wpt_data.hpp"

namespace {

struct SurrogateCase {
  const char* json;
  const char* expected;
};

TEST(ReplaceLoneSurrogateEscapes, KeepsPairsAndReplacesLoneHalves) {
  const SurrogateCase cases[] = {
      {R"("a\ud835\udd30z")", R"("a\ud835\udd30z")"},  // a pair is kept
      {R"("a\uD900z")", R"("a\uFFFDz")"},              // lone high surrogate
      {R"("a\uDC00z")", R"("a\uFFFDz")"},              // lone low surrogate
      {R"("\uDC00\uD800")", R"("\uFFFD\uFFFD")"},      // low then high is no pair
      {R"("\uD800\uD800\uDC00")", R"("\uFFFD\uD800\uDC00")"},
      {R"("\uD800")", R"("\uFFFD")"},  // at the end of a string
      {R"("\uD800\n")", R"("\uFFFD\n")"},
      {R"("\\uD800")", R"("\\uD800")"},  // an escaped backslash, then text
      {R"("\\\uD800")", R"("\\\uFFFD")"},
      {R"("\u00e9\uFFFF")", R"("\u00e9\uFFFF")"},
  };
  for (const SurrogateCase& c : cases) {
    const std::string replaced = url_test::replace_lone_surrogate_escapes(c.json);
    EXPECT_EQ(replaced, c.expected) << "from " << c.json;
    EXPECT_TRUE(nlohmann::json::accept(replaced)) << replaced;
  }
}

// The one place the vendored data needs the replacement: IdnaTestV2.json's "a\ud900z" rows.
TEST(ReplaceLoneSurrogateEscapes, LetsTheIdnaDataLoad) {
  const auto cases = url_test::load_host_cases("IdnaTestV2.json");
  const auto replaced = std::count_if(cases.begin(), cases.end(), [](const auto& host_case) {
    return host_case.input == "a\xEF\xBF\xBDz" || host_case.input == "A\xEF\xBF\xBDZ";
  });
  EXPECT_EQ(replaced, 2);
}

}  // namespace
