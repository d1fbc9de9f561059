// The browser keys of the main window, as WebView2 keeps its own browser accelerator keys active
// on Windows: one action per browser command, in the window's "win" action group, and the one
// accelerator table that binds keys to them. GTK matches key presses against the table (before
// the focused widget, so the page never sees a browser key); the mouse's back and forward buttons
// are not keys and are mapped here by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace shell::gtk {

enum class BrowserAction : std::uint8_t {
  none,                 // not a browser command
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
  site_permissions,     // F6: into the permission bar while it asks, else the Site Permissions
};

/// Which of the keys that only some configurations have are on: the window's
/// `zoom_hotkeys_enabled` and `devtools`, as WebView2's IsZoomControlEnabled and
/// AreDevToolsEnabled take them. With both off (Vantrel's configuration) those actions are
/// disabled, and GTK passes their keys on to the page as any other key.
struct BrowserKeyOptions {
  bool zoom_keys = false;
  bool developer_tools = false;
};

/// One row of the accelerator table: the action, its name in the window's action group, and its
/// keys in gtk_accelerator_parse() form, as a NULL-terminated list (what
/// gtk_application_set_accels_for_action takes).
struct BrowserKey {
  BrowserAction action;
  const char* name;
  const char* const* accelerators;
};

/// The prefix under which the window's action group is inserted ("win.reload").
inline constexpr std::string_view BROWSER_ACTION_PREFIX = "win";

/// Every browser command with a key, once.
std::span<const BrowserKey> browser_keys();

/// The action called `name` in the window's group; nullopt for any other name.
std::optional<BrowserAction> browser_action_named(std::string_view name);

/// Whether `action` is on in a window with `options`.
bool browser_action_enabled(BrowserAction action, BrowserKeyOptions options);

/// The action of a mouse button press: the back (8) and forward (9) buttons.
BrowserAction browser_button_action(unsigned button);

/// The zoom level after `action` (zoom_in, zoom_out or zoom_reset) from `current`: the steps
/// WebView2 takes, from 25 % to 500 %, 100 % for a reset.
double next_zoom_level(double current, BrowserAction action);

/// The action's name, for tests and messages.
std::string_view to_string(BrowserAction action);

}  // namespace shell::gtk
