// The page bridge's scripts (shell/page_scripts/*.js), embedded at build time. A back end injects
// its transport through its Platform::bridge_transport_script; App::page_scripts puts the bridge
// right after it.
#pragma once

#include <string_view>

namespace shell {

/// The page side of the bridge, shared by every back end (bridge.js).
std::string_view bridge_script();

/// The transport for WebKitGTK's script message handler "vantrel" (transport_webkit.js).
std::string_view webkit_transport_script();

/// The transport for WebView2's web messages (transport_webview2.js).
std::string_view webview2_transport_script();

}  // namespace shell
