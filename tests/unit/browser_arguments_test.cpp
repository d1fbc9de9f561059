// The browser arguments a Chromium-based web view is started with.
#include "browser_arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

constexpr std::string_view DISABLED_FEATURES =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
constexpr std::string_view AUTOPLAY = " --autoplay-policy=no-user-gesture-required";

// Parses the proxy text into a window's proxy_url. A row whose text does not parse is reported
// with that text, and the window is returned without a proxy, so a typo cannot quietly pass as a
// default-config case.
shell::WindowConfig window_with_proxy(std::string_view proxy) {
  shell::WindowConfig window;
  auto parsed = url::parse(proxy);
  EXPECT_TRUE(parsed) << proxy;
  if (parsed) {
    window.proxy_url = std::move(parsed).value();
  }
  return window;
}

// A default WindowConfig has no proxy_url and no additional_browser_args, so the result is just
// the two fixed switches joined by one space.
TEST(ComposeBrowserArguments, DefaultsAreTheTwoFixedSwitches) {
  // Pinning the lengths ties the constants to the literal checked below, so the ProxyTest
  // expectations built from these constants cannot drift from the real defaults unnoticed.
  ASSERT_EQ(DISABLED_FEATURES.size(), 62U);
  ASSERT_EQ(AUTOPLAY.size(), 43U);

  const auto arguments = shell::compose_browser_arguments(shell::WindowConfig{});
  ASSERT_TRUE(arguments) << arguments.error();
  EXPECT_EQ(*arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
            " --autoplay-policy=no-user-gesture-required");
}

// When additional_browser_args holds a value, that value is the whole result: the fixed switches
// are dropped and the proxy is never parsed, so a proxy that would be rejected causes no error.
TEST(ComposeBrowserArguments, AdditionalArgumentsReplaceEverything) {
  // Even a proxy that would fail is not looked at.
  shell::WindowConfig window = window_with_proxy("ftp://proxy.example/");
  window.additional_browser_args = "--lang=de";
  const auto arguments = shell::compose_browser_arguments(window);
  ASSERT_TRUE(arguments) << arguments.error();
  EXPECT_EQ(*arguments, "--lang=de");

  // An empty string still counts as set, so the result is "" and not the defaults.
  window.additional_browser_args = "";
  EXPECT_EQ(shell::compose_browser_arguments(window).value(), "");
}

// One table row: a proxy address and either the switch it should add or nullopt for a rejected
// proxy.
struct ProxyCase {
  const char* name;
  std::string_view proxy_url;
  std::optional<std::string> proxy_switch;  // nullopt: composing fails
};

class ProxyTest : public ::testing::TestWithParam<ProxyCase> {};

// An accepted proxy adds one switch straight after the two defaults; each switch in the table
// begins with its own leading space. A rejected proxy yields an error that quotes the proxy
// exactly as the row wrote it.
TEST_P(ProxyTest, AppendsSwitchOrFails) {
  const ProxyCase& c = GetParam();
  const auto arguments = shell::compose_browser_arguments(window_with_proxy(c.proxy_url));
  if (c.proxy_switch) {
    ASSERT_TRUE(arguments) << arguments.error();
    EXPECT_EQ(*arguments, std::string(DISABLED_FEATURES) + std::string(AUTOPLAY) + *c.proxy_switch);
  } else {
    // The streamed value is built only when the assertion fails, which means a value is present,
    // so the dereference never touches an empty result.
    ASSERT_FALSE(arguments) << *arguments;
    EXPECT_NE(arguments.error().find(c.proxy_url), std::string::npos) << arguments.error();
  }
}

// Worked rows: the trailing slash is dropped, plain http without a port gets :80, and an IPv6 host
// keeps its brackets. socks5 needs both a host and a port. https and socks4 are rejected. Each
// instance is named after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, ProxyTest,
    ::testing::Values(
        ProxyCase{"Http", "http://proxy.example:3128/",
                  " --proxy-server=http://proxy.example:3128"},
        ProxyCase{"HttpDefaultPort", "http://proxy.example/",
                  " --proxy-server=http://proxy.example:80"},
        ProxyCase{"HttpIpv6", "http://[::1]:8080/", " --proxy-server=http://[::1]:8080"},
        ProxyCase{"Socks5", "socks5://127.0.0.1:1080", " --proxy-server=socks5://127.0.0.1:1080"},
        ProxyCase{"Socks5NoPort", "socks5://proxy.example", std::nullopt},
        ProxyCase{"Socks5NoHost", "socks5:proxy", std::nullopt},
        ProxyCase{"Https", "https://proxy.example/", std::nullopt},
        ProxyCase{"Socks4", "socks4://proxy.example:1080", std::nullopt}),
    [](const ::testing::TestParamInfo<ProxyCase>& row) { return row.param.name; });

}  // namespace
