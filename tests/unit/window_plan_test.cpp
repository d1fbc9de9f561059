// Window plans: what the core decides for each window before a back end creates it.
#include "window_plan.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "page_bridge_scripts.hpp"
#include "shell/app.hpp"
#include "shell/config.hpp"
#include "url/url.hpp"
#include "vantrel/app_address.hpp"

namespace {

// One table row. frontend_source must parse. href selects whether resolution must succeed with
// that href or fail with `error`.
struct StartPageCase {
  const char* name;
  std::string frontend_source;
  std::string app_page;
  /// The resolved start page, or nullopt when resolution fails with `error`.
  std::optional<std::string> href;
  // The default applies only to failing rows that name no error. The two failing rows below each
  // give their own.
  url::ParseError error = url::ParseError::missing_scheme_non_relative_url;
};

class StartPageTest : public ::testing::TestWithParam<StartPageCase> {};

TEST_P(StartPageTest, Resolves) {
  const StartPageCase& c = GetParam();
  const auto frontend_source = url::parse(c.frontend_source);
  ASSERT_TRUE(frontend_source) << c.frontend_source;

  // The app page is resolved against the frontend source. A page named exactly "index.html" yields
  // the source unchanged, query and fragment included.
  const auto start_page = shell::resolve_start_page(c.app_page, *frontend_source);
  if (c.href) {
    ASSERT_TRUE(start_page) << url::describe(start_page.error());
    EXPECT_EQ(start_page->href(), *c.href);
  } else {
    // The message is streamed only on failure, which here means start_page holds a value that
    // href() can read.
    ASSERT_FALSE(start_page) << start_page->href();
    EXPECT_EQ(start_page.error(), c.error);
  }
}

// Kept as a std::string so that rows can build expected values by concatenation, e.g. APP_URL +
// "other.html".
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

// --- join_folder ----------------------------------------------------------------------------

struct JoinCase {
  const char* name;
  std::string folder;
  std::string joined;
};

class JoinFolderTest : public ::testing::TestWithParam<JoinCase> {};

// The name is appended after the separator the folder already uses, and a trailing separator is
// not doubled: "C:\\" gives "C:\\com.example.app", and "C:/Users/u" keeps "/".
TEST_P(JoinFolderTest, UsesTheFoldersOwnSeparator) {
  EXPECT_EQ(shell::join_folder(GetParam().folder, "com.example.app"), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinFolderTest,
    ::testing::Values(
        JoinCase{"Posix", "/home/u/.local/share", "/home/u/.local/share/com.example.app"},
        JoinCase{"PosixTrailingSlash", "/home/u/", "/home/u/com.example.app"},
        JoinCase{"Windows", "C:\\Users\\u\\AppData\\Local",
                 "C:\\Users\\u\\AppData\\Local\\com.example.app"},
        JoinCase{"WindowsTrailingBackslash", "C:\\", "C:\\com.example.app"},
        JoinCase{"WindowsForwardSlashes", "C:/Users/u", "C:/Users/u/com.example.app"}),
    [](const ::testing::TestParamInfo<JoinCase>& case_info) { return case_info.param.name; });

// --- plan_windows ---------------------------------------------------------------------------

class PlanWindowsTest : public ::testing::Test {
 protected:
  // The fixture declares two windows: main, which is showable because it has file-drop turned off,
  // and "later", which is not created. The fake platform reports a local-data folder and a cache
  // folder.
  PlanWindowsTest() {
    config.frontend_source = url::parse("https://app.example/").value();
    config.identity.identifier = "com.example.app";
    shell::WindowConfig main;
    main.title = "Main";
    main.drag_drop_enabled = false;
    shell::WindowConfig later;
    later.label = "later";
    later.create = false;
    config.windows = {main, later};
    platform->folders = {{shell::UserFolder::local_data, "/home/u/.local/share"},
                         {shell::UserFolder::cache, "/home/u/.cache"}};
  }

  // Builds a fresh App on each call, so any change a test makes to config or platform beforehand
  // is seen. The extension's script appears in every plan after the bridge script.
  result::Result<std::vector<shell::WindowPlan>, shell::RunError> plan() {
    shell::Extension with_script;
    with_script.name = "with-script";
    with_script.page_script = "/* extension */";
    const auto app =
        std::make_shared<shell::App>(config, std::vector<shell::Extension>{with_script}, platform);
    return shell::plan_windows(*app);
  }

  shell::Config config;
  // Shared with the App that plan() builds, so tests change the folders through this pointer.
  std::shared_ptr<test::FakePlatform> platform = std::make_shared<test::FakePlatform>();
};

TEST_F(PlanWindowsTest, OnePlanPerCreatedWindowWithEverythingResolved) {
  const auto plans = plan();
  ASSERT_TRUE(plans) << plans.error().description;
  // "later" has create set to false, so only main is planned.
  ASSERT_EQ(plans->size(), 1U);
  const shell::WindowPlan& main = plans->front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.layout.title, "Main");
  EXPECT_EQ(main.start_url, "https://app.example/");
  // Both folders are the platform's folder joined with the identity's identifier.
  EXPECT_EQ(main.data_folder, "/home/u/.local/share/com.example.app");
  EXPECT_EQ(main.cache_folder, "/home/u/.cache/com.example.app");
  EXPECT_EQ(main.browser_arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  // The first script is the fake platform's transport and the bridge script in one string. The
  // extension scripts follow in order.
  EXPECT_EQ(main.page_scripts, (std::vector<std::string>{
                                   "/* fake transport */\n" + std::string(shell::bridge_script()),
                                   "/* extension */"}));
}

TEST_F(PlanWindowsTest, WithoutUserFoldersTheWebViewChoosesItsOwn) {
  platform->folders.clear();
  const auto plans = plan();
  ASSERT_TRUE(plans) << plans.error().description;
  EXPECT_EQ(plans->front().data_folder, std::nullopt);
  EXPECT_EQ(plans->front().cache_folder, std::nullopt);
}

TEST_F(PlanWindowsTest, AWindowsOwnDataDirectoryIsTakenAsItIs) {
  config.windows[0].data_directory = "/srv/profile";
  const auto plans = plan();
  ASSERT_TRUE(plans) << plans.error().description;
  // A window's own data directory is used without the identifier joined on. The cache folder is
  // then nullopt even though the platform still reports a cache folder.
  EXPECT_EQ(plans->front().data_folder, "/srv/profile");
  EXPECT_EQ(plans->front().cache_folder, std::nullopt);
}

TEST_F(PlanWindowsTest, WhatCannotBeResolvedFailsThePlanWithTheReason) {
  config.windows[0].url = "https://[";
  auto unresolved = plan();
  ASSERT_FALSE(unresolved);
  EXPECT_NE(unresolved.error().description.find("the start page \"https://[\" does not resolve"),
            std::string::npos)
      << unresolved.error().description;

  // The url is restored first so that only the proxy is at fault. An ftp proxy is refused at
  // planning time.
  config.windows[0].url = "index.html";
  config.windows[0].proxy_url = url::parse("ftp://proxy.example:21/").value();
  auto bad_proxy = plan();
  ASSERT_FALSE(bad_proxy);
  EXPECT_NE(bad_proxy.error().description.find("unsupported scheme"), std::string::npos)
      << bad_proxy.error().description;

  // With main no longer created and "later" never created, nothing is left to plan, and the result
  // is an error rather than an empty list.
  config.windows[0].proxy_url.reset();
  config.windows[0].create = false;
  auto none = plan();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().description, "the configuration declares no window to create");
}

}  // namespace
