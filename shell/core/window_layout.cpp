/*
 * Turns a window's configuration entry into the plain layout and web-view options that every back
 * end applies. normalise_window first refuses any field that no back end supports, then checks the
 * size, the size limits and the position, in that order, so the first failing check decides the
 * message. Every refusal names the window's label. web_view_options only copies and inverts fields
 * and cannot fail.
 */
#include "window_layout.hpp"

#include <cmath>
#include <string>

namespace shell {
namespace {

// For example, label "main" and the reason "needs a width and height above 0" give: the window
// "main" needs a width and height above 0.
RunError refused(const WindowConfig& window, const std::string& why) {
  return RunError{"the window \"" + window.label + "\" " + why};
}

/// Why no back end can show the entry as written, or nullopt when every back end can.
std::optional<std::string> unsupported(const WindowConfig& window) {
  if (window.transparent) {
    return "asks for a transparent window, which no back end supports";
  }
  if (!window.focusable) {
    return "asks for a window that cannot take the focus, which no back end supports";
  }
  if (!window.closable) {
    return "asks for a window the user cannot close, which no back end supports";
  }
  if (!window.shadow) {
    return "asks for a window without a shadow, which no back end supports";
  }
  if (window.parent) {
    return "names a parent window, which no back end supports";
  }
  if (window.window_effects) {
    return "asks for window effects, which no back end supports";
  }
  if (window.window_classname) {
    return "names a window class, which no back end supports";
  }
  if (window.content_protected) {
    return "asks for protection from screen capture, which no back end supports";
  }
  if (window.no_redirection_bitmap) {
    return "asks for a window without a redirection bitmap, which no back end supports";
  }
  // An unset preventOverflow counts as off.
  if (window.prevent_overflow.value_or(false)) {
    return "asks to be kept within the display (preventOverflow), which no back end supports";
  }
  if (window.drag_drop_enabled) {
    return "asks for the shell's own file-drop handling (dragDropEnabled), which no back end "
           "has: drops are left to the web view and the page";
  }
  if (window.browser_extensions_enabled) {
    return "asks for browser extensions, which no back end supports";
  }
  if (window.incognito) {
    return "asks for a private profile (incognito), which no back end supports";
  }
  // Either flag alone passes; only the two together are refused.
  if (window.always_on_top && window.always_on_bottom) {
    return "asks to be always on top and always at the bottom at once";
  }
  if (window.use_https_scheme) {
    return "asks for local pages over https (useHttpsScheme), but no back end serves local pages";
  }
  if (window.background_color) {
    return "names a background colour, which no back end supports";
  }
  if (window.scroll_bar_style != ScrollBarStyle::default_style) {
    return "asks for the overlay scroll-bar style, which no back end supports";
  }
  return std::nullopt;
}

// NaN and the infinities fail isfinite, and zero or negatives fail the second test, so 0, -1 and
// NaN are all rejected as sizes.
bool is_size(double value) {
  return std::isfinite(value) && value > 0;
}

// An absent coordinate passes, since it means centred on that axis; only a present NaN or infinity
// fails.
bool is_coordinate(const std::optional<double>& value) {
  return !value || std::isfinite(*value);
}

}  // namespace

result::Result<WindowLayout, RunError> normalise_window(const WindowConfig& window) {
  if (const auto why = unsupported(window)) {
    return result::Failure(refused(window, *why));
  }
  if (!is_size(window.width) || !is_size(window.height)) {
    return result::Failure(refused(window, "needs a width and height above 0"));
  }
  // Each limit is checked only when it is set; an unset limit means no limit on that axis.
  for (const auto& limit :
       {window.min_width, window.min_height, window.max_width, window.max_height}) {
    if (limit && !is_size(*limit)) {
      return result::Failure(refused(window, "has a size limit that is not above 0"));
    }
  }
  if (!is_coordinate(window.x) || !is_coordinate(window.y)) {
    return result::Failure(refused(window, "has a position that is not a number"));
  }
  // An unset minimum becomes 0, which never exceeds a size already checked to be above 0;
  // min_width 800 with width 640 is refused.
  const LogicalSize minimum{window.min_width.value_or(0), window.min_height.value_or(0)};
  if (minimum.width > window.width || minimum.height > window.height) {
    return result::Failure(refused(window, "is smaller than its minimum size"));
  }
  // A maximum equal to the size passes; max_width 640 with width 800 is refused.
  if ((window.max_width && *window.max_width < window.width) ||
      (window.max_height && *window.max_height < window.height)) {
    return result::Failure(refused(window, "is larger than its maximum size"));
  }
  // A window that cannot be resized is never reported as maximizable, whatever the entry says.
  return WindowLayout{
      .title = window.title,
      .size = {window.width, window.height},
      .min_size = minimum,
      .max_width = window.max_width,
      .max_height = window.max_height,
      // `center` wins over a position; an axis the entry leaves out is centred.
      .position = window.center ? WindowPosition{} : WindowPosition{window.x, window.y},
      .resizable = window.resizable,
      .maximizable = window.maximizable && window.resizable,
      .minimizable = window.minimizable,
      .decorations = window.decorations,
      .visible = window.visible,
      .focus = window.focus,
      .maximized = window.maximized,
      .full_screen = window.fullscreen,
      .always_on_top = window.always_on_top,
      .always_on_bottom = window.always_on_bottom,
      .skip_taskbar = window.skip_taskbar,
  };
}

// JavaScript is on unless the entry disables it, and developer tools stay off unless `devtools` is
// set to true.
WebViewOptions web_view_options(const WindowConfig& window) {
  return WebViewOptions{
      .user_agent = window.user_agent,
      .javascript = !window.javascript_disabled,
      .developer_tools = window.devtools.value_or(false),
      .zoom_keys = window.zoom_hotkeys_enabled,
      .general_autofill = window.general_autofill_enabled,
      .theme = window.theme,
  };
}

}  // namespace shell
