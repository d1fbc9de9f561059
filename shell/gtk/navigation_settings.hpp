// The web view setting that the web process extension needs to see the main frame's navigations
// as they begin (web_extension/navigation_extension.cpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

/// Turns on WebKit's Navigation API, whose navigate event the extension cancels refused main-frame
/// navigations in. Pages get window.navigation with it, as they do in Chromium-based web views.
/// Without it (a WebKit that lacks the feature) every main-frame navigation is still decided,
/// when its request is about to leave; only navigations that a later one replaces before their
/// request would go undecided, and those send nothing.
void enable_navigate_event(WebKitSettings* settings);

}  // namespace shell::gtk
