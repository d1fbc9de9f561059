// The main window's browser keys: which key, with which modifiers, does what. A table of cases, as
// GDK reports the keys (a shifted letter comes upper-case, "+" as plus with Shift held).
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "browser_keys.hpp"

namespace {

using shell::gtk::browser_button_action;
using shell::gtk::browser_key_action;
using shell::gtk::BrowserAction;
using shell::gtk::BrowserKeyOptions;
using shell::gtk::next_zoom_level;

constexpr auto NONE = static_cast<GdkModifierType>(0);
constexpr GdkModifierType CTRL = GDK_CONTROL_MASK;
constexpr GdkModifierType SHIFT = GDK_SHIFT_MASK;
constexpr GdkModifierType ALT = GDK_MOD1_MASK;
constexpr auto CTRL_SHIFT = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto CTRL_ALT = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK);
constexpr auto CTRL_SUPER = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD4_MASK);
constexpr auto ALT_SHIFT = static_cast<GdkModifierType>(GDK_MOD1_MASK | GDK_SHIFT_MASK);
// Lock keys and mouse buttons held do not change what a key does.
constexpr auto CTRL_WITH_LOCKS = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_LOCK_MASK |
                                                              GDK_MOD2_MASK | GDK_BUTTON1_MASK);

struct KeyCase {
  const char* name;
  guint keyval;
  GdkModifierType state;
  BrowserAction expected;
};

constexpr BrowserKeyOptions KEYS_OFF{};  // Vantrel's configuration
constexpr BrowserKeyOptions KEYS_ON{.zoom_keys = true, .developer_tools = true};

class BrowserKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeys, MapTheKeyToItsAction) {
  const KeyCase& key = GetParam();
  EXPECT_EQ(to_string(browser_key_action(key.keyval, key.state, KEYS_OFF)),
            to_string(key.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserKeys,
    testing::Values(
        KeyCase{"F5", GDK_KEY_F5, NONE, BrowserAction::reload},
        KeyCase{"CtrlR", GDK_KEY_r, CTRL, BrowserAction::reload},
        KeyCase{"CtrlCapitalR", GDK_KEY_R, CTRL, BrowserAction::reload},  // Caps Lock on
        KeyCase{"CtrlRWithLocks", GDK_KEY_r, CTRL_WITH_LOCKS, BrowserAction::reload},
        KeyCase{"ReloadKey", GDK_KEY_Reload, NONE, BrowserAction::reload},
        KeyCase{"RefreshKey", GDK_KEY_Refresh, NONE, BrowserAction::reload},
        KeyCase{"CtrlF5", GDK_KEY_F5, CTRL, BrowserAction::reload_bypass_cache},
        KeyCase{"ShiftF5", GDK_KEY_F5, SHIFT, BrowserAction::reload_bypass_cache},
        KeyCase{"CtrlShiftR", GDK_KEY_R, CTRL_SHIFT, BrowserAction::reload_bypass_cache},
        KeyCase{"AltLeft", GDK_KEY_Left, ALT, BrowserAction::go_back},
        KeyCase{"AltKeypadLeft", GDK_KEY_KP_Left, ALT, BrowserAction::go_back},
        KeyCase{"BackKey", GDK_KEY_Back, NONE, BrowserAction::go_back},
        KeyCase{"AltRight", GDK_KEY_Right, ALT, BrowserAction::go_forward},
        KeyCase{"ForwardKey", GDK_KEY_Forward, NONE, BrowserAction::go_forward},
        KeyCase{"CtrlP", GDK_KEY_p, CTRL, BrowserAction::print},
        KeyCase{"CtrlF", GDK_KEY_f, CTRL, BrowserAction::find},
        KeyCase{"F3", GDK_KEY_F3, NONE, BrowserAction::find_next},
        KeyCase{"CtrlG", GDK_KEY_g, CTRL, BrowserAction::find_next},
        KeyCase{"ShiftF3", GDK_KEY_F3, SHIFT, BrowserAction::find_previous},
        KeyCase{"CtrlShiftG", GDK_KEY_G, CTRL_SHIFT, BrowserAction::find_previous},
        // Other modifier sets are other keys, which the page gets.
        KeyCase{"R", GDK_KEY_r, NONE, BrowserAction::none},
        KeyCase{"CtrlAltR", GDK_KEY_r, CTRL_ALT, BrowserAction::none},
        KeyCase{"CtrlSuperR", GDK_KEY_r, CTRL_SUPER, BrowserAction::none},
        KeyCase{"AltF5", GDK_KEY_F5, ALT, BrowserAction::none},
        KeyCase{"Left", GDK_KEY_Left, NONE, BrowserAction::none},
        KeyCase{"CtrlLeft", GDK_KEY_Left, CTRL, BrowserAction::none},
        KeyCase{"AltShiftLeft", GDK_KEY_Left, ALT_SHIFT, BrowserAction::none},
        KeyCase{"CtrlShiftP", GDK_KEY_P, CTRL_SHIFT, BrowserAction::none},
        KeyCase{"CtrlShiftF", GDK_KEY_F, CTRL_SHIFT, BrowserAction::none},
        KeyCase{"Escape", GDK_KEY_Escape, NONE, BrowserAction::none},
        KeyCase{"CtrlA", GDK_KEY_a, CTRL, BrowserAction::none},
        KeyCase{"CtrlC", GDK_KEY_c, CTRL, BrowserAction::none},
        // Zoom and developer-tools keys are off: nothing of the browser's.
        KeyCase{"CtrlPlus", GDK_KEY_plus, CTRL_SHIFT, BrowserAction::none},
        KeyCase{"CtrlEqual", GDK_KEY_equal, CTRL, BrowserAction::none},
        KeyCase{"CtrlMinus", GDK_KEY_minus, CTRL, BrowserAction::none},
        KeyCase{"Ctrl0", GDK_KEY_0, CTRL, BrowserAction::none},
        KeyCase{"F12", GDK_KEY_F12, NONE, BrowserAction::none},
        KeyCase{"CtrlShiftI", GDK_KEY_I, CTRL_SHIFT, BrowserAction::none},
        KeyCase{"CtrlShiftJ", GDK_KEY_J, CTRL_SHIFT, BrowserAction::none},
        KeyCase{"CtrlShiftC", GDK_KEY_C, CTRL_SHIFT, BrowserAction::none}),
    [](const testing::TestParamInfo<KeyCase>& test) { return std::string(test.param.name); });

class BrowserKeysTurnedOn : public testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeysTurnedOn, MapTheKeyToItsAction) {
  const KeyCase& key = GetParam();
  EXPECT_EQ(to_string(browser_key_action(key.keyval, key.state, KEYS_ON)), to_string(key.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserKeysTurnedOn,
    testing::Values(KeyCase{"CtrlPlus", GDK_KEY_plus, CTRL_SHIFT, BrowserAction::zoom_in},
                    KeyCase{"CtrlEqual", GDK_KEY_equal, CTRL, BrowserAction::zoom_in},
                    KeyCase{"CtrlKeypadPlus", GDK_KEY_KP_Add, CTRL, BrowserAction::zoom_in},
                    KeyCase{"CtrlMinus", GDK_KEY_minus, CTRL, BrowserAction::zoom_out},
                    KeyCase{"CtrlUnderscore", GDK_KEY_underscore, CTRL_SHIFT,
                            BrowserAction::zoom_out},
                    KeyCase{"CtrlKeypadMinus", GDK_KEY_KP_Subtract, CTRL, BrowserAction::zoom_out},
                    KeyCase{"Ctrl0", GDK_KEY_0, CTRL, BrowserAction::zoom_reset},
                    KeyCase{"CtrlKeypad0", GDK_KEY_KP_0, CTRL, BrowserAction::zoom_reset},
                    KeyCase{"Plus", GDK_KEY_plus, SHIFT, BrowserAction::none},
                    KeyCase{"CtrlAltPlus", GDK_KEY_plus, CTRL_ALT, BrowserAction::none},
                    KeyCase{"F12", GDK_KEY_F12, NONE, BrowserAction::developer_tools},
                    KeyCase{"CtrlShiftI", GDK_KEY_I, CTRL_SHIFT, BrowserAction::developer_tools},
                    KeyCase{"CtrlShiftJ", GDK_KEY_J, CTRL_SHIFT, BrowserAction::developer_tools},
                    KeyCase{"CtrlShiftC", GDK_KEY_C, CTRL_SHIFT, BrowserAction::developer_tools},
                    KeyCase{"CtrlI", GDK_KEY_i, CTRL, BrowserAction::none},
                    KeyCase{"ShiftF12", GDK_KEY_F12, SHIFT, BrowserAction::none},
                    // The rest stays as it is.
                    KeyCase{"F5", GDK_KEY_F5, NONE, BrowserAction::reload},
                    KeyCase{"CtrlF", GDK_KEY_f, CTRL, BrowserAction::find}),
    [](const testing::TestParamInfo<KeyCase>& test) { return std::string(test.param.name); });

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
