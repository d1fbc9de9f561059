#include "navigation_guard.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.hpp"
#include "opener.hpp"
#include "shell/app.hpp"

namespace {

constexpr std::string_view APP_ADDRESS = "https://app.vantrel.com/";

url::Url parse_or_fail(std::string_view text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *url::parse("about:invalid");
}

struct DecisionCase {
  std::string_view target;
  vantrel::GuardDecision expected;
};

class GuardDecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(GuardDecisionTest, DecidesByOriginThenScheme) {
  const url::Url app_url = parse_or_fail(APP_ADDRESS);
  const url::Url target = parse_or_fail(GetParam().target);
  EXPECT_EQ(vantrel::to_string(vantrel::decide_navigation(target, app_url)),
            vantrel::to_string(GetParam().expected))
      << GetParam().target;
}

using enum vantrel::GuardDecision;

INSTANTIATE_TEST_SUITE_P(
    Targets, GuardDecisionTest,
    testing::Values(
        // The application's origin, however it is spelt.
        DecisionCase{"https://app.vantrel.com/", allow},
        DecisionCase{"https://app.vantrel.com/other/page?q=1#top", allow},
        DecisionCase{"https://app.vantrel.com:443/x", allow},
        DecisionCase{"HTTPS://APP.Vantrel.COM/x", allow},
        DecisionCase{"https://user:secret@app.vantrel.com/", allow},
        DecisionCase{"blob:https://app.vantrel.com/5f0c2d1e", allow},
        // Other origins that the default browser (or mail client, dialler) takes.
        DecisionCase{"http://app.vantrel.com/", refuse_and_open},
        DecisionCase{"https://app.vantrel.com:8443/", refuse_and_open},
        DecisionCase{"https://eu.app.vantrel.com/", refuse_and_open},
        DecisionCase{"https://vantrel.com/", refuse_and_open},
        DecisionCase{"https://app.vantrel.com./", refuse_and_open},
        DecisionCase{"https://example.com/a?b=c#d", refuse_and_open},
        DecisionCase{"HTTP://Example.com", refuse_and_open},
        DecisionCase{"mailto:support@vantrel.com", refuse_and_open},
        DecisionCase{"tel:+4930123456", refuse_and_open},
        // Other origins that nothing opens.
        DecisionCase{"javascript:alert(1)", refuse}, DecisionCase{"data:text/html,hi", refuse},
        DecisionCase{"about:blank", refuse}, DecisionCase{"file:///etc/passwd", refuse},
        DecisionCase{"blob:https://example.com/5f0c2d1e", refuse},
        DecisionCase{"blob:null/5f0c2d1e", refuse}, DecisionCase{"ws://app.vantrel.com/", refuse},
        DecisionCase{"wss://app.vantrel.com/", refuse},
        DecisionCase{"ftp://app.vantrel.com/", refuse},
        DecisionCase{"sc://app.vantrel.com/", refuse}));

using RecordingPlatform = test::FakePlatform;

// Caps the process's address space a little above what it uses now.
void leave_address_space_headroom(std::size_t bytes) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t used_kib = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      used_kib = std::stoul(line.substr(7));
    }
  }
  const rlim_t cap = used_kib * 1024 + bytes;
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
}

std::shared_ptr<shell::App> make_app(std::shared_ptr<shell::Platform> platform,
                                     std::string_view app_address = APP_ADDRESS) {
  shell::Config config{.frontend_source = parse_or_fail(app_address)};
  config.windows.push_back(shell::WindowConfig{});
  std::vector<shell::Extension> extensions;
  extensions.push_back(shell::opener::extension());
  extensions.push_back(
      shell::Extension{.name = "vantrel-navigation", .on_navigation = vantrel::allow_navigation});
  return std::make_shared<shell::App>(std::move(config), std::move(extensions),
                                      std::move(platform));
}

TEST(NavigationGuard, HandsOffTheSerializedTargetOnceAndRefuses) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform);
  const shell::WebView web_view(app, "main");

  EXPECT_TRUE(vantrel::allow_navigation(web_view, parse_or_fail("https://app.vantrel.com/x")));
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("javascript:void(0)")));
  EXPECT_FALSE(
      vantrel::allow_navigation(web_view, parse_or_fail("HTTPS://Example.COM:443/a b?q=1#frag")));
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("mailto:a@b.example")));

  const auto opened = platform->wait_for_opens(2);
  const std::map<std::string, int> expected = {{"https://example.com/a%20b?q=1#frag", 1},
                                               {"mailto:a@b.example", 1}};
  EXPECT_EQ(opened, expected);
}

TEST(NavigationGuard, RefusesAllTheSameWhenTheWindowDropsTheHandOff) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform);
  struct Window {
    int asked = 0;
    bool permitted = false;
  } window;
  const shell::WebView web_view(app, "main",
                                shell::HandOffPermit{[](void* context) {
                                                       auto* w = static_cast<Window*>(context);
                                                       ++w->asked;
                                                       return w->permitted;
                                                     },
                                                     &window});
  EXPECT_TRUE(vantrel::allow_navigation(web_view, parse_or_fail("https://app.vantrel.com/x")));
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("javascript:void(0)")));
  EXPECT_EQ(window.asked, 0) << "only hand-offs ask the window";
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("https://dropped.example/")));
  window.permitted = true;
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("https://opened.example/")));
  EXPECT_EQ(window.asked, 2);
  const std::map<std::string, int> expected = {{"https://opened.example/", 1}};
  EXPECT_EQ(platform->wait_for_opens(1), expected);
}

TEST(NavigationGuard, HandsOffAStringNoCommandLineCanSplit) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform);
  const shell::WebView web_view(app, "main");
  // The parser keeps the quote and the spaces of an opaque path as they are.
  const url::Url hostile = parse_or_fail(R"(mailto:victim@example.com" /a "C:\secret.txt)");
  ASSERT_EQ(hostile.href(), R"(mailto:victim@example.com" /a "C:\secret.txt)");
  EXPECT_FALSE(vantrel::allow_navigation(web_view, hostile));
  const std::map<std::string, int> expected = {
      {"mailto:victim@example.com%22%20/a%20%22C:%5Csecret.txt", 1}};
  EXPECT_EQ(platform->wait_for_opens(1), expected);
}

TEST(NavigationGuard, ManyRefusalsInQuickSuccessionEachOpenOnce) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform);
  const shell::WebView web_view(app, "main");
  constexpr int LINKS = 200;
  for (int i = 0; i < LINKS; ++i) {
    const auto target = parse_or_fail("https://example.com/page/" + std::to_string(i));
    EXPECT_FALSE(vantrel::allow_navigation(web_view, target));
  }
  const auto opened = platform->wait_for_opens(LINKS);
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(LINKS));
  EXPECT_TRUE(
      std::all_of(opened.begin(), opened.end(), [](const auto& e) { return e.second == 1; }));
}

TEST(NavigationGuard, KeepsTheWebViewOnTheConfigurationsFrontendSource) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform, "https://staging.example:8443/");
  const shell::WebView web_view(app, "main");

  EXPECT_TRUE(vantrel::allow_navigation(web_view, parse_or_fail("https://staging.example:8443/x")));
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("https://app.vantrel.com/")));
  const std::map<std::string, int> expected = {{"https://app.vantrel.com/", 1}};
  EXPECT_EQ(platform->wait_for_opens(1), expected);
}

TEST(NavigationGuard, RefusesOnceTheApplicationIsGone) {
  auto platform = std::make_shared<RecordingPlatform>();
  auto app = make_app(platform);
  const shell::WebView web_view(app, "main");
  app.reset();
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("https://app.vantrel.com/x")));
  EXPECT_FALSE(vantrel::allow_navigation(web_view, parse_or_fail("https://example.com/")));
}

TEST(NavigationGuardDeathTest, AWorkerThatCannotStartIsFatal) {
  auto app = make_app(std::make_shared<RecordingPlatform>());
  const shell::WebView web_view(app, "main");
  const url::Url target = parse_or_fail("https://example.com/");
  EXPECT_DEATH(
      {
        // Room for small allocations, but not for a new thread's stack.
        leave_address_space_headroom(2 * 1024 * 1024);
        vantrel::allow_navigation(web_view, target);
      },
      "OS can't spawn worker thread: ");
}

// The same hand-off without a worker, for the page's open-URL command: the page's call fails, and
// the program goes on.
TEST(OpenUrlCommandDeathTest, AWorkerThatCannotStartFailsTheCall) {
  auto app = make_app(std::make_shared<RecordingPlatform>());
  const shell::Extension* opener = app->find_extension(shell::opener::EXTENSION_NAME);
  ASSERT_NE(opener, nullptr);
  ASSERT_EQ(opener->commands.size(), 1U);
  const auto& open_url = opener->commands.front().run;
  EXPECT_EXIT(
      {
        leave_address_space_headroom(2 * 1024 * 1024);
        const shell::CommandResult result = open_url(*app, {{"url", "https://example.com/"}});
        std::fprintf(stderr, "%s\n", result ? "answered" : result.error().c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "could not start a worker: ");
}

}  // namespace
