#include "browser_keys.hpp"

#include <algorithm>
#include <array>

namespace shell::gtk {
namespace {

// Each action wants exactly its modifiers (GTK compares Ctrl, Shift, Alt, Super, Hyper and Meta;
// the lock keys do not count): Ctrl+Alt+R is not Ctrl+R. Letters are given in lower case, as
// gtk_accelerator_parse keeps them, and match in either case.
constexpr std::array<const char*, 5> RELOAD = {"F5", "<Control>r", "Reload", "Refresh", nullptr};
constexpr std::array<const char*, 4> RELOAD_BYPASS_CACHE = {"<Control>F5", "<Shift>F5",
                                                            "<Control><Shift>r", nullptr};
constexpr std::array<const char*, 4> GO_BACK = {"<Alt>Left", "<Alt>KP_Left", "Back", nullptr};
constexpr std::array<const char*, 4> GO_FORWARD = {"<Alt>Right", "<Alt>KP_Right", "Forward",
                                                   nullptr};
constexpr std::array<const char*, 2> PRINT = {"<Control>p", nullptr};
constexpr std::array<const char*, 2> FIND = {"<Control>f", nullptr};
constexpr std::array<const char*, 3> FIND_NEXT = {"F3", "<Control>g", nullptr};
constexpr std::array<const char*, 3> FIND_PREVIOUS = {"<Shift>F3", "<Control><Shift>g", nullptr};
// "+" is a shifted key on many layouts; GTK lets the Shift that makes it count as part of it.
constexpr std::array<const char*, 4> ZOOM_IN = {"<Control>plus", "<Control>equal",
                                                "<Control>KP_Add", nullptr};
constexpr std::array<const char*, 4> ZOOM_OUT = {"<Control>minus", "<Control>underscore",
                                                 "<Control>KP_Subtract", nullptr};
// Keypad 0 is KP_Insert without Num Lock.
constexpr std::array<const char*, 4> ZOOM_RESET = {"<Control>0", "<Control>KP_0",
                                                   "<Control>KP_Insert", nullptr};
constexpr std::array<const char*, 5> DEVELOPER_TOOLS = {
    "F12", "<Control><Shift>i", "<Control><Shift>j", "<Control><Shift>c", nullptr};

// The one way for the keyboard into the permission bar, as browsers move it between their panes.
constexpr std::array<const char*, 2> SITE_PERMISSIONS = {"F6", nullptr};

constexpr std::array<BrowserKey, 13> KEYS = {{
    {BrowserAction::reload, "reload", RELOAD.data()},
    {BrowserAction::reload_bypass_cache, "reload-bypass-cache", RELOAD_BYPASS_CACHE.data()},
    {BrowserAction::go_back, "go-back", GO_BACK.data()},
    {BrowserAction::go_forward, "go-forward", GO_FORWARD.data()},
    {BrowserAction::print, "print", PRINT.data()},
    {BrowserAction::find, "find", FIND.data()},
    {BrowserAction::find_next, "find-next", FIND_NEXT.data()},
    {BrowserAction::find_previous, "find-previous", FIND_PREVIOUS.data()},
    {BrowserAction::zoom_in, "zoom-in", ZOOM_IN.data()},
    {BrowserAction::zoom_out, "zoom-out", ZOOM_OUT.data()},
    {BrowserAction::zoom_reset, "zoom-reset", ZOOM_RESET.data()},
    {BrowserAction::developer_tools, "developer-tools", DEVELOPER_TOOLS.data()},
    {BrowserAction::site_permissions, "site-permissions", SITE_PERMISSIONS.data()},
}};

// WebView2's zoom steps, in ascending order.
constexpr std::array<double, 17> ZOOM_STEPS = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                               1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

}  // namespace

std::span<const BrowserKey> browser_keys() {
  return KEYS;
}

std::optional<BrowserAction> browser_action_named(std::string_view name) {
  const auto* found = std::find_if(KEYS.begin(), KEYS.end(),
                                   [&](const BrowserKey& key) { return key.name == name; });
  if (found == KEYS.end()) {
    return std::nullopt;
  }
  return found->action;
}

bool browser_action_enabled(BrowserAction action, BrowserKeyOptions options) {
  switch (action) {
    case BrowserAction::zoom_in:
    case BrowserAction::zoom_out:
    case BrowserAction::zoom_reset:
      return options.zoom_keys;
    case BrowserAction::developer_tools:
      return options.developer_tools;
    case BrowserAction::none:
      return false;
    default:
      return true;
  }
}

BrowserAction browser_button_action(unsigned button) {
  switch (button) {
    case 8:
      return BrowserAction::go_back;
    case 9:
      return BrowserAction::go_forward;
    default:
      return BrowserAction::none;
  }
}

double next_zoom_level(double current, BrowserAction action) {
  // A level between two steps (set some other way) moves to the next step in the direction asked.
  constexpr double TOLERANCE = 0.001;
  switch (action) {
    case BrowserAction::zoom_in:
      for (const double step : ZOOM_STEPS) {
        if (step > current + TOLERANCE) {
          return step;
        }
      }
      return ZOOM_STEPS.back();
    case BrowserAction::zoom_out:
      for (auto step = ZOOM_STEPS.rbegin(); step != ZOOM_STEPS.rend(); ++step) {
        if (*step < current - TOLERANCE) {
          return *step;
        }
      }
      return ZOOM_STEPS.front();
    case BrowserAction::zoom_reset:
      return 1.0;
    default:
      return current;
  }
}

std::string_view to_string(BrowserAction action) {
  switch (action) {
    case BrowserAction::none:
      return "none";
    case BrowserAction::reload:
      return "reload";
    case BrowserAction::reload_bypass_cache:
      return "reload_bypass_cache";
    case BrowserAction::go_back:
      return "go_back";
    case BrowserAction::go_forward:
      return "go_forward";
    case BrowserAction::print:
      return "print";
    case BrowserAction::find:
      return "find";
    case BrowserAction::find_next:
      return "find_next";
    case BrowserAction::find_previous:
      return "find_previous";
    case BrowserAction::zoom_in:
      return "zoom_in";
    case BrowserAction::zoom_out:
      return "zoom_out";
    case BrowserAction::zoom_reset:
      return "zoom_reset";
    case BrowserAction::developer_tools:
      return "developer_tools";
    case BrowserAction::site_permissions:
      return "site_permissions";
  }
  return "none";
}

}  // namespace shell::gtk
