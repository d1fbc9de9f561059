/*
 * Checks how shell::resolve_start_page combines an app's configured page with its parsed frontend
 * source URL. Each row's source is parsed first, so an unparsable source fails the whole case
 * rather than counting as an expected error. The result is then compared either with the expected
 * href or, for rows without one, with the expected url::ParseError.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/config.hpp"
#include "url/url.hpp"
#include "vantrel/app_address.hpp"

namespace {

// The name becomes the case's suffix in test output.
struct StartPageCase {
  const char* name;
  std::string frontend_source;
  std::string app_page;
  /// The resolved start page, or nullopt when resolution fails with `error`.
  std::optional<std::string> href;
  // Read only when href is nullopt; rows that expect success leave it at this default.
  url::ParseError error = url::ParseError::missing_scheme_non_relative_url;
};

class StartPageTest : public ::testing::TestWithParam<StartPageCase> {};

TEST_P(StartPageTest, Resolves) {
  const StartPageCase& c = GetParam();
  const auto frontend_source = url::parse(c.frontend_source);
  ASSERT_TRUE(frontend_source) << c.frontend_source;

  const auto start_page = shell::resolve_start_page(c.app_page, *frontend_source);
  if (c.href) {
    ASSERT_TRUE(start_page) << url::describe(start_page.error());
    EXPECT_EQ(start_page->href(), *c.href);
  } else {
    // When resolution unexpectedly succeeds, the message prints the href that came back; only on
    // this path does start_page hold a value.
    ASSERT_FALSE(start_page) << start_page->href();
    EXPECT_EQ(start_page.error(), c.error);
  }
}

// AppAddressOtherPage expects APP_URL + "other.html", which holds only while the app address's
// path ends in "/", since a relative name replaces the last segment.
const std::string APP_URL(vantrel::VANTREL_APP_URL);

INSTANTIATE_TEST_SUITE_P(
    Table, StartPageTest,
    ::testing::Values(
        // The default page is the frontend source itself: "/", never "/index.html".
        StartPageCase{"AppAddressDefaultPage", APP_URL, "index.html", APP_URL},
        StartPageCase{"AppAddressOtherPage", APP_URL, "other.html", APP_URL + "other.html"},
        StartPageCase{"DefaultPageKeepsSourceUnchanged", "https://a.example/x/y?q#f", "index.html",
                      "https://a.example/x/y?q#f"},
        // Only the exact name is special; anything else is an ordinary relative reference.
        StartPageCase{"DotSlashIndex", "https://a.example/", "./index.html",
                      "https://a.example/index.html"},
        StartPageCase{"AbsolutePathIndex", "https://a.example/", "/index.html",
                      "https://a.example/index.html"},
        StartPageCase{"RelativeToDirectory", "https://a.example/x/y", "other.html",
                      "https://a.example/x/other.html"},
        StartPageCase{"PathAndQuery", "https://a.example/x/y", "/x?y", "https://a.example/x?y"},
        StartPageCase{"AbsoluteUrl", "https://a.example/", "https://b.example/p",
                      "https://b.example/p"},
        StartPageCase{"UnclosedIpv6Host", "https://a.example/", "https://[", std::nullopt,
                      url::ParseError::ipv6_unclosed},
        StartPageCase{"PortOutOfRange", "https://a.example/", "https://b.example:65536/",
                      std::nullopt, url::ParseError::port_out_of_range}),
    [](const ::testing::TestParamInfo<StartPageCase>& case_info) { return case_info.param.name; });

}  // namespace
