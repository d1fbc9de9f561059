// The main frame's two lines of decisions, and how the web process compares a response's address
// with its request's after the network library rewrote it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "main_frame_decisions.hpp"
#include "web_extension/uri_comparison.hpp"

namespace {

using shell::gtk::MainFrameDecisions;
using shell::gtk::NavigationLine;
using std::chrono::seconds;

const MainFrameDecisions::Clock::time_point START{};

TEST(SameResource, ComparesAddressesAsTheNetworkLibraryRewritesThem) {
  struct Case {
    const char* sent;
    const char* seen;
    bool same;
  };
  const Case cases[] = {
      {"https://a.example/r?z=%41&to=x", "https://a.example/r?z=A&to=x", true},
      {"https://a.example/r?z=%7e", "https://a.example/r?z=~", true},
      {"https://a.example/r?z=a%2fb", "https://a.example/r?z=a%2Fb", true},
      {"https://a.example/%7e/p", "https://a.example/~/p", true},
      {"HTTPS://A.Example:443/x", "https://a.example/x", true},
      {"https://a.example/a/./b/../c", "https://a.example/a/c", true},
      {"https://a.example/x#one", "https://a.example/x#two", true},
      {"https://a.example/r?z=%2f", "https://a.example/r?z=/", false},
      {"https://a.example/r?z=%41", "https://a.example/r?z=B", false},
      {"https://a.example:8443/x", "https://a.example/x", false},
      {"https://a.example/x", "https://b.example/x", false},
      {"https://a.example/x", nullptr, false},
      {"not a uri", "not a uri", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::gtk::same_resource(c.sent, c.seen), c.same)
        << c.sent << " / " << (c.seen != nullptr ? c.seen : "(none)");
  }
}

// A decider that refuses every target and records what it was asked, as the guard would.
struct Recorder {
  std::vector<std::string> asked;
  bool operator()(std::string_view target) {
    asked.emplace_back(target);
    return target.starts_with("https://app.example/");
  }
};

TEST(MainFrameDecisions, EachRefusalIsDecidedOnceWhicheverLineMeetsItFirst) {
  MainFrameDecisions decisions;
  Recorder guard;
  const auto ask = [&](NavigationLine line, std::string_view target,
                       MainFrameDecisions::Clock::duration at) {
    return decisions.allows(line, target, START + at, [&](std::string_view t) { return guard(t); });
  };
  EXPECT_FALSE(ask(NavigationLine::extension, "https://other.example/a", seconds(0)));
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/a", seconds(1)));
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/b", seconds(2)));
  EXPECT_FALSE(ask(NavigationLine::extension, "https://other.example/b", seconds(3)));
  EXPECT_EQ(guard.asked,
            (std::vector<std::string>{"https://other.example/a", "https://other.example/b"}));

  // A line's own repeated question is a new navigation: the user clicked twice.
  EXPECT_FALSE(ask(NavigationLine::extension, "mailto:a@b.example", seconds(4)));
  EXPECT_FALSE(ask(NavigationLine::extension, "mailto:a@b.example", seconds(5)));
  // The other line's answer holds once, and not for ever.
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/c", seconds(6)));
  EXPECT_FALSE(ask(NavigationLine::extension, "https://other.example/c",
                   seconds(6) + MainFrameDecisions::MEMORY + seconds(1)));
  EXPECT_EQ(guard.asked.size(), 6U);
  // The program meets one load at several events: it decides a target once in it.
  decisions.load_started();
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/d", seconds(20)));
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/d", seconds(20)));
  EXPECT_EQ(guard.asked.size(), 7U);
  decisions.load_started();
  EXPECT_FALSE(ask(NavigationLine::program, "https://other.example/d", seconds(21)));
  EXPECT_EQ(guard.asked.size(), 8U) << "a new load is decided anew";
  // Allowed targets are never remembered.
  EXPECT_TRUE(ask(NavigationLine::extension, "https://app.example/x", seconds(30)));
  EXPECT_TRUE(ask(NavigationLine::program, "https://app.example/x", seconds(30)));
}

}  // namespace
