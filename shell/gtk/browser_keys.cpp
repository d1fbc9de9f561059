#include "browser_keys.hpp"

#include <gdk/gdkkeysyms.h>

#include <array>

namespace shell::gtk {
namespace {

// The modifiers that count, as held: exact sets are compared.
enum Held : unsigned {
  NONE = 0,
  CTRL = 1U << 0U,
  SHIFT = 1U << 1U,
  ALT = 1U << 2U,
  OTHER = 1U << 3U,  // Super, Hyper, Meta: no browser key uses them
};

unsigned held(GdkModifierType state) {
  const auto bits = static_cast<unsigned>(state);
  unsigned result = NONE;
  if ((bits & GDK_CONTROL_MASK) != 0U) {
    result |= CTRL;
  }
  if ((bits & GDK_SHIFT_MASK) != 0U) {
    result |= SHIFT;
  }
  if ((bits & GDK_MOD1_MASK) != 0U) {
    result |= ALT;
  }
  // The X server reports Super as Mod4; GDK may add its own virtual bits besides.
  if ((bits & (GDK_MOD4_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK)) != 0U) {
    result |= OTHER;
  }
  return result;
}

// WebView2's zoom steps, in ascending order.
constexpr std::array<double, 17> ZOOM_STEPS = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                               1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

BrowserAction zoom_key(guint key) {
  switch (key) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return BrowserAction::zoom_in;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return BrowserAction::zoom_out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:  // keypad 0 without Num Lock
      return BrowserAction::zoom_reset;
    default:
      return BrowserAction::none;
  }
}

BrowserAction developer_tools_key(guint key, unsigned modifiers) {
  if (key == GDK_KEY_F12 && modifiers == NONE) {
    return BrowserAction::developer_tools;
  }
  if (modifiers == (CTRL | SHIFT) && (key == GDK_KEY_i || key == GDK_KEY_j || key == GDK_KEY_c)) {
    return BrowserAction::developer_tools;
  }
  return BrowserAction::none;
}

}  // namespace

BrowserAction browser_key_action(guint keyval, GdkModifierType state, BrowserKeyOptions options) {
  const guint key = gdk_keyval_to_lower(keyval);
  const unsigned modifiers = held(state);

  if (options.zoom_keys && (modifiers & ~SHIFT) == CTRL) {
    if (const BrowserAction zoom = zoom_key(key); zoom != BrowserAction::none) {
      return zoom;
    }
  }
  if (options.developer_tools) {
    if (const BrowserAction tools = developer_tools_key(key, modifiers);
        tools != BrowserAction::none) {
      return tools;
    }
  }

  switch (modifiers) {
    case NONE:
      switch (key) {
        case GDK_KEY_F5:
        case GDK_KEY_Reload:
        case GDK_KEY_Refresh:
          return BrowserAction::reload;
        case GDK_KEY_Back:
          return BrowserAction::go_back;
        case GDK_KEY_Forward:
          return BrowserAction::go_forward;
        case GDK_KEY_F3:
          return BrowserAction::find_next;
        default:
          return BrowserAction::none;
      }
    case CTRL:
      switch (key) {
        case GDK_KEY_r:
          return BrowserAction::reload;
        case GDK_KEY_F5:
          return BrowserAction::reload_bypass_cache;
        case GDK_KEY_p:
          return BrowserAction::print;
        case GDK_KEY_f:
          return BrowserAction::find;
        case GDK_KEY_g:
          return BrowserAction::find_next;
        default:
          return BrowserAction::none;
      }
    case SHIFT:
      switch (key) {
        case GDK_KEY_F5:
          return BrowserAction::reload_bypass_cache;
        case GDK_KEY_F3:
          return BrowserAction::find_previous;
        default:
          return BrowserAction::none;
      }
    case CTRL | SHIFT:
      switch (key) {
        case GDK_KEY_r:
          return BrowserAction::reload_bypass_cache;
        case GDK_KEY_g:
          return BrowserAction::find_previous;
        default:
          return BrowserAction::none;
      }
    case ALT:
      switch (key) {
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
          return BrowserAction::go_back;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
          return BrowserAction::go_forward;
        default:
          return BrowserAction::none;
      }
    default:
      return BrowserAction::none;
  }
}

BrowserAction browser_button_action(guint button) {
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
  }
  return "none";
}

}  // namespace shell::gtk
