// The page side of the notification limits (notification_limits.hpp): each frame's document gets
// a Notification constructor that refuses notifications beyond the page's rate, so that the page
// hears the error event for each one it is refused.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace shell::gtk {

/// Gives the document just set up in `frame` of `page` the guarded Notification constructor
/// (notification_guard.js); every frame of `page` draws on the page's one allowance.
void install_notification_guard(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace shell::gtk
