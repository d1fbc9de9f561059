// The page bridge's way out of a frame (bridge_message.hpp): a handler in each frame's page world
// that sends the frame's messages to the program along with the frame's own document URL. A
// handler speaks only for the document it was given to: once its frame shows another document,
// what is posted through it is refused.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace shell::gtk {

/// Gives the document just set up in `frame` of `page` the bridge's handler
/// (bridge_handler.js).
void install_bridge_handler(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace shell::gtk
