// WPT toascii.json: domain to ASCII cases beyond IdnaTestV2, run as WPT's toascii test does with
// `new URL("https://" + input + "/x")`. WPT also runs them through the host setter; Url has no
// setters, so only the parse form is run.

#include <gtest/gtest.h>

#include <vector>

#include "wpt_data.hpp"

namespace {

const std::vector<url_test::HostCase>& cases() {
  static const std::vector<url_test::HostCase> loaded = url_test::load_host_cases("toascii.json");
  return loaded;
}

class ToAscii : public testing::TestWithParam<url_test::HostCase> {};

TEST_P(ToAscii, Parse) {
  if (const auto mismatch = url_test::host_case_mismatch(GetParam())) {
    ADD_FAILURE() << *mismatch;
  }
}

INSTANTIATE_TEST_SUITE_P(toascii, ToAscii, testing::ValuesIn(cases()), [](const auto& param_info) {
  return url_test::host_case_name(param_info.param);
});

TEST(ToAsciiFile, HasEveryCase) {
  EXPECT_EQ(cases().size(), 87u);
}

}  // namespace
