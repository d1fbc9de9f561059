// What the user is told when no WebView2 runtime is available to them.
#pragma once

#include <string>
#include <string_view>

namespace shell::win32 {

/// The message as stored, with an HTML link around the download page's address.
inline constexpr std::string_view MISSING_RUNTIME_MESSAGE =
    "Could not find the WebView2 Runtime.\n\n"
    "Make sure it is installed or download it from "
    "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    "You may have it installed on another user account, but it is not available for this one.\n";

/// `text` with every run from a "<" to the next ">", both included, removed; a "<" without a
/// closing ">" removes the rest.
std::string strip_markup(std::string_view text);

/// Shows the message, without markup, in a message box without owner titled "Error", and
/// returns when the user has closed it.
void show_missing_runtime_message();

}  // namespace shell::win32
