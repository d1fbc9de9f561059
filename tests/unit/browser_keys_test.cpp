// The main window's browser keys: the accelerator table GTK matches key presses against, and the
// actions that configuration turns off. GTK's own matching (exact modifiers, either case of a
// letter, the Shift that makes "+") is exercised by the end-to-end tests with real key presses.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser_keys.hpp"

namespace {

using shell::gtk::browser_action_enabled;
using shell::gtk::browser_action_named;
using shell::gtk::browser_button_action;
using shell::gtk::browser_keys;
using shell::gtk::BrowserAction;
using shell::gtk::BrowserKeyOptions;
using shell::gtk::next_zoom_level;

constexpr BrowserKeyOptions KEYS_OFF{};  // Vantrel's configuration
constexpr BrowserKeyOptions KEYS_ON{.zoom_keys = true, .developer_tools = true};

// Each accelerator as GTK parses it: the key and its modifiers, or nothing for a string GTK does
// not understand (which would bind no key at all, silently).
std::map<std::pair<guint, guint>, std::string> parsed_accelerators() {
  std::map<std::pair<guint, guint>, std::string> parsed;
  for (const auto& key : browser_keys()) {
    for (const char* const* accelerator = key.accelerators; *accelerator != nullptr;
         ++accelerator) {
      guint keyval = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(*accelerator, &keyval, &modifiers);
      EXPECT_NE(keyval, 0U) << *accelerator << " of " << key.name;
      const auto [_, added] =
          parsed.emplace(std::pair{keyval, static_cast<guint>(modifiers)}, key.name);
      EXPECT_TRUE(added) << *accelerator << " of " << key.name << " is bound twice";
    }
  }
  return parsed;
}

TEST(BrowserKeys, EveryAcceleratorParsesAndIsBoundOnce) {
  const auto parsed = parsed_accelerators();
  // The keys a user reaches for most, as GTK holds them.
  const std::vector<std::pair<std::pair<guint, guint>, std::string>> expected = {
      {{GDK_KEY_F5, 0}, "reload"},
      {{GDK_KEY_r, GDK_CONTROL_MASK}, "reload"},
      {{GDK_KEY_r, GDK_CONTROL_MASK | GDK_SHIFT_MASK}, "reload-bypass-cache"},
      {{GDK_KEY_F5, GDK_SHIFT_MASK}, "reload-bypass-cache"},
      {{GDK_KEY_Left, GDK_MOD1_MASK}, "go-back"},
      {{GDK_KEY_Right, GDK_MOD1_MASK}, "go-forward"},
      {{GDK_KEY_p, GDK_CONTROL_MASK}, "print"},
      {{GDK_KEY_f, GDK_CONTROL_MASK}, "find"},
      {{GDK_KEY_F3, GDK_SHIFT_MASK}, "find-previous"},
      {{GDK_KEY_F12, 0}, "developer-tools"},
  };
  for (const auto& [accelerator, name] : expected) {
    const auto found = parsed.find(accelerator);
    ASSERT_NE(found, parsed.end()) << name;
    EXPECT_EQ(found->second, name);
  }
}

TEST(BrowserKeys, NamesLeadBackToTheirActions) {
  std::set<std::string> names;
  for (const auto& key : browser_keys()) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    EXPECT_EQ(browser_action_named(key.name), key.action) << key.name;
  }
  EXPECT_EQ(browser_action_named("win.reload"), std::nullopt);
  EXPECT_EQ(browser_action_named(""), std::nullopt);
}

TEST(BrowserKeys, ZoomAndDeveloperToolsAreOffUnlessConfigured) {
  for (const auto& key : browser_keys()) {
    const bool optional =
        key.action == BrowserAction::zoom_in || key.action == BrowserAction::zoom_out ||
        key.action == BrowserAction::zoom_reset || key.action == BrowserAction::developer_tools;
    EXPECT_EQ(browser_action_enabled(key.action, KEYS_OFF), !optional) << key.name;
    EXPECT_TRUE(browser_action_enabled(key.action, KEYS_ON)) << key.name;
  }
  EXPECT_TRUE(browser_action_enabled(BrowserAction::zoom_in, {.zoom_keys = true}));
  EXPECT_FALSE(browser_action_enabled(BrowserAction::developer_tools, {.zoom_keys = true}));
}

TEST(BrowserButtons, BackAndForwardButtonsAreEightAndNine) {
  EXPECT_EQ(browser_button_action(8), BrowserAction::go_back);
  EXPECT_EQ(browser_button_action(9), BrowserAction::go_forward);
  for (const guint other : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 10U}) {
    EXPECT_EQ(browser_button_action(other), BrowserAction::none) << other;
  }
}

TEST(BrowserZoom, StepsAreWebView2sFromAQuarterToFiveTimes) {
  std::vector<double> up{1.0};
  while (up.size() < 20) {
    up.push_back(next_zoom_level(up.back(), BrowserAction::zoom_in));
  }
  EXPECT_EQ(up, (std::vector<double>{1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0,
                                     5.0, 5.0, 5.0,  5.0, 5.0,  5.0, 5.0, 5.0, 5.0, 5.0}));
  std::vector<double> down{1.0};
  while (down.size() < 10) {
    down.push_back(next_zoom_level(down.back(), BrowserAction::zoom_out));
  }
  EXPECT_EQ(down, (std::vector<double>{1.0, 0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25, 0.25, 0.25}));
  EXPECT_EQ(next_zoom_level(3.0, BrowserAction::zoom_reset), 1.0);
  // A level between two steps goes to the next step in the direction asked.
  EXPECT_EQ(next_zoom_level(1.2, BrowserAction::zoom_in), 1.25);
  EXPECT_EQ(next_zoom_level(1.2, BrowserAction::zoom_out), 1.1);
}

}  // namespace
