// How the application decides a top-level navigation from its extensions' hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "shell/app.hpp"

namespace {

using shell::NavigationDecision;

// Hooks that log their calls (extension name and target as parsed) and answer as configured.
class NavigationFixture : public testing::Test {
 protected:
  // One hook call, compared field by field so a whole call log is checked with one EXPECT_EQ.
  struct HookCall {
    std::string extension;
    std::string target;
    friend bool operator==(const HookCall&, const HookCall&) = default;
  };

  // Builds the app afresh: first an extension with no on_navigation hook, then one hooked
  // extension per pair, in the given order. Each hook logs its call and the web view it was shown,
  // then returns its configured answer. Only windows main and second are configured, so any other
  // label is unknown to the app.
  void make_app(const std::vector<std::pair<std::string, bool>>& hooks) {
    std::vector<shell::Extension> extensions;
    shell::Extension without_hook;
    without_hook.name = "no-hook";
    extensions.push_back(without_hook);
    for (const auto& [name, answer] : hooks) {
      shell::Extension extension;
      extension.name = name;
      // Init-captures copy the pair's values, so each hook keeps its own name and answer after the
      // loop moves on.
      extension.on_navigation = [this, name = name, answer = answer](const shell::WebView& web_view,
                                                                     const url::Url& target) {
        calls.push_back({name, target.href()});
        seen_by_hooks.push_back({web_view.window_label(), web_view.app()});
        return answer;
      };
      extensions.push_back(std::move(extension));
    }
    shell::Config config;
    config.windows.resize(2);
    config.windows[0].label = "main";
    config.windows[1].label = "second";
    app = std::make_shared<shell::App>(std::move(config), std::move(extensions),
                                       std::make_shared<test::FakePlatform>());
  }

  NavigationDecision decide(const std::string& window, std::string_view target) const {
    return app->decide_navigation(window, target);
  }

  std::shared_ptr<shell::App> app;
  std::vector<HookCall> calls;
  // The web view each hook was shown: its window's label and the application it reaches.
  std::vector<std::pair<std::string, std::shared_ptr<shell::App>>> seen_by_hooks;
};

TEST_F(NavigationFixture, TargetThatDoesNotParseIsRefusedWithoutAskingHooks) {
  make_app({{"allows", true}});
  // Each fails to parse: empty, relative, no host, an unclosed IPv6 bracket, a space in the host,
  // a port above 65535.
  for (const std::string_view target : {"", "relative/path", "https://", "http://[::1",
                                        "https://exa mple.com/", "https://a:99999/"}) {
    EXPECT_EQ(decide("main", target), NavigationDecision::refuse) << target;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(NavigationFixture, WebViewOfAnUnknownWindowNavigatesWithoutAskingHooks) {
  make_app({{"refuses", false}});
  // An unknown label is allowed although the only hook refuses, and the hook is first called when
  // a configured window navigates.
  EXPECT_EQ(decide("devtools", "https://elsewhere.example/"), NavigationDecision::allow);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(decide("second", "https://elsewhere.example/"), NavigationDecision::refuse);
  EXPECT_EQ(calls.size(), 1U);
}

TEST_F(NavigationFixture, HooksSeeTheNavigatingWindowAndReachTheApplication) {
  make_app({{"first", true}, {"second", true}});
  decide("second", "https://app.example/");
  ASSERT_EQ(seen_by_hooks.size(), 2U);
  for (const auto& [label, reached] : seen_by_hooks) {
    EXPECT_EQ(label, "second");
    EXPECT_EQ(reached, app);  // through which a hook hands a target off
  }
}

TEST_F(NavigationFixture, HooksAreAskedInOrderUntilTheFirstRefusal) {
  make_app({{"first", true}, {"second", false}, {"third", false}});
  // Hooks receive the parsed form: scheme and host lowercased, the default port dropped, dot
  // segments resolved. The third hook is never asked once the second refuses.
  EXPECT_EQ(decide("main", "HTTPS://Example.COM:443/a/../b?q#f"), NavigationDecision::refuse);
  EXPECT_EQ(calls, (std::vector<HookCall>{{"first", "https://example.com/b?q#f"},
                                          {"second", "https://example.com/b?q#f"}}));
}

TEST_F(NavigationFixture, NavigationProceedsWhenEveryHookAllows) {
  make_app({{"first", true}, {"second", true}});
  // The extension without a hook neither blocks the navigation nor appears in the log.
  EXPECT_EQ(decide("main", "mailto:someone@example.com"), NavigationDecision::allow);
  EXPECT_EQ(calls, (std::vector<HookCall>{{"first", "mailto:someone@example.com"},
                                          {"second", "mailto:someone@example.com"}}));
}

}  // namespace
