// The browser keys of the main window: which key or mouse button does what, as WebView2 keeps its
// own browser accelerator keys active on Windows. Pure functions of the event's values, so that a
// table of cases tests them without a display.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string_view>

namespace shell::gtk {

enum class BrowserAction : std::uint8_t {
  none,                 // not a browser key: the event goes on to the page as usual
  reload,               // F5, Ctrl+R, the Reload/Refresh key
  reload_bypass_cache,  // Ctrl+F5, Shift+F5, Ctrl+Shift+R
  go_back,              // Alt+Left, the Back key, mouse button 8
  go_forward,           // Alt+Right, the Forward key, mouse button 9
  print,                // Ctrl+P
  find,                 // Ctrl+F: open the find bar (or select its text when it is open)
  find_next,            // F3, Ctrl+G
  find_previous,        // Shift+F3, Ctrl+Shift+G
  zoom_in,              // Ctrl+plus, Ctrl+=, Ctrl+keypad plus (only when zoom keys are on)
  zoom_out,             // Ctrl+minus, Ctrl+keypad minus (only when zoom keys are on)
  zoom_reset,           // Ctrl+0, Ctrl+keypad 0 (only when zoom keys are on)
  developer_tools,      // F12, Ctrl+Shift+I/J/C (only when developer tools are on)
};

/// Which of the keys that only some configurations have are on: the window's
/// `zoom_hotkeys_enabled` and `devtools`, as WebView2's IsZoomControlEnabled and
/// AreDevToolsEnabled take them. With both off (Vantrel's configuration) those keys do nothing of
/// the browser's and reach the page as any other key.
struct BrowserKeyOptions {
  bool zoom_keys = false;
  bool developer_tools = false;
};

/// The action of a key press: `keyval` as GDK reports it, `state` the event's modifier state. Only
/// Ctrl, Shift, Alt and Super count, and each key wants exactly its modifiers: Ctrl+Alt+R is not
/// Ctrl+R. Letters count in either case. Zoom keys ignore Shift, since "+" is a shifted key on
/// many layouts.
BrowserAction browser_key_action(guint keyval, GdkModifierType state, BrowserKeyOptions options);

/// The action of a mouse button press: the back (8) and forward (9) buttons.
BrowserAction browser_button_action(guint button);

/// The zoom level after `action` (zoom_in, zoom_out or zoom_reset) from `current`: the steps
/// WebView2 takes, from 25 % to 500 %, 100 % for a reset.
double next_zoom_level(double current, BrowserAction action);

/// The action's name, for tests and messages.
std::string_view to_string(BrowserAction action);

}  // namespace shell::gtk
