// Where the user's input goes, as the program asks before it hands WebKit each press and key for
// the page (user_input_message.hpp). The extension answers from its own script world of each
// frame, with the browser's own hit test and keyboard focus, and needs no listener of any
// document: nothing a page does (document.open(), which takes every listener off its window,
// documents replaced, functions redefined in its own world) changes the answer.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace shell::gtk {

/// Answers the program's questions about where input goes in `page`, looking into its frames in
/// `world`, a script world of the extension's own.
void answer_input_targets(WebKitWebPage* page, WebKitScriptWorld* world);

/// `frame` of `page` has a new document: input may go to it.
void input_target_frame_seen(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace shell::gtk
