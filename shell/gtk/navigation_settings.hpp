// The web view setting that the web process extension needs to see the main frame's navigations
// as they begin (web_extension/navigation_extension.cpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

/// Whether this WebKit lists its Navigation API among its features. It is one WebKit marks
/// "testable", which a WebKit update may rename or drop: the program checks at start and does not
/// run without it, rather than lose the extension's first look at navigations in silence.
bool navigate_event_available();

/// Turns on WebKit's Navigation API, whose navigate event the extension cancels refused main-frame
/// navigations in. Pages get window.navigation with it, as they do in Chromium-based web views.
void enable_navigate_event(WebKitSettings* settings);

}  // namespace shell::gtk
