// A window's entry, normalised once for every back end: where the window goes, how large it is and
// may become, its state and its flags, as plain values a back end applies without interpreting the
// configuration again.
//
// Each field of the window entry ends in one of four places:
// - here, applied by every back end: title, size, minimum and maximum size, position (`center`,
//   `x`, `y`), `resizable`, `decorations`, `visible`, `focus`, `maximized`, `fullscreen`,
//   `alwaysOnTop`, `skipTaskbar`;
// - here, applied where the platform has it: `maximizable` and `minimizable` (Windows: the caption
//   buttons; GTK 3 has no per-window switch for them), `alwaysOnBottom` (GTK: keep-below; Windows
//   has no lasting bottom place);
// - in the web view's options (WebViewOptions) or the core's own plan (label, `create`, `url`,
//   `dataDirectory`, browser arguments and proxy);
// - refused, with the reason, when set to a value that no back end supports (see
//   normalise_window).
#pragma once

#include <optional>
#include <string>

#include "result/result.hpp"
#include "shell/config.hpp"
#include "shell/errors.hpp"

namespace shell {

/// A size in logical pixels of the client area.
struct LogicalSize {
  double width = 0;
  double height = 0;

  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

/// Where a window opens, per axis: a coordinate in logical pixels of the desktop, or nullopt for
/// centred on the work area of the display it opens on.
struct WindowPosition {
  std::optional<double> x;
  std::optional<double> y;

  bool centred() const { return !x && !y; }
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct WindowLayout {
  std::string title;
  LogicalSize size;
  /// The smallest client area the user can make; 0 on an axis the entry leaves free.
  LogicalSize min_size;
  /// The largest client area the user can make; nullopt on an axis without a limit.
  std::optional<double> max_width;
  std::optional<double> max_height;
  WindowPosition position;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool decorations = true;
  bool visible = true;
  /// Takes the keyboard focus when shown.
  bool focus = true;
  bool maximized = false;
  bool full_screen = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;

  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

/// What the window's web view is told, beyond its start page, profile and browser arguments.
struct WebViewOptions {
  /// nullopt: the web view's own user agent.
  std::optional<std::string> user_agent;
  bool javascript = true;
  bool developer_tools = false;
  /// Ctrl with the mouse wheel and the zoom keys zoom the page.
  bool zoom_keys = false;
  /// The web view offers to fill in forms (Windows; WebKitGTK has no form filling).
  bool general_autofill = true;
  /// nullopt: follow the system's light or dark setting.
  std::optional<Theme> theme;

  friend bool operator==(const WebViewOptions&, const WebViewOptions&) = default;
};

/// The entry's window half, normalised: a position is an explicit coordinate only where `center`
/// is off and the entry gives it; a minimum larger than the size, or a maximum smaller than it,
/// is refused, as is any field set to a value that no back end supports (a transparent,
/// unfocusable, unclosable or shadowless window, a parent, window effects, a window class name,
/// screen-capture protection, a redirection-bitmap choice, an always-shrinking window
/// (`preventOverflow`), the shell's own file-drop handling (`dragDropEnabled`), browser extensions,
/// a private profile, a background colour, the overlay scroll-bar style).
[[nodiscard]] result::Result<WindowLayout, RunError> normalise_window(const WindowConfig& window);

/// The entry's web-view half.
[[nodiscard]] WebViewOptions web_view_options(const WindowConfig& window);

}  // namespace shell
