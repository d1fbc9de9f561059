// Where the user's input goes. Before the program hands the page a button press, a touch or a key,
// it asks the web process extension which document the input is about to reach, as a
// WebKitUserMessage named INPUT_TARGET_MESSAGE with the parameters (bdd): whether a pointer's
// (false for a key) and, for a pointer, its place in the page's viewport in CSS pixels. The
// extension replies with a message of the same name and the parameters (bs): whether the input
// goes to the main frame's own document, and the serialized origin of the document it goes to,
// empty when that cannot be told (web_extension/input_target.hpp). WebKitGTK's permission requests
// and print requests do not say which frame makes them; one that only the user's input allows
// comes from the document the input went to or a document above it (permission_prompt.hpp).
#pragma once

namespace shell::gtk {

inline constexpr const char* INPUT_TARGET_MESSAGE = "vantrel.input-target";

// A frame of another origin than the main frame's document got a document of its own (the
// extension tells the program once per main document, with no parameters, before any script of
// that frame runs). Such a frame may call print(), which WebKitGTK does not tell from the page's
// own, so the page's print() no longer opens the dialog (Ctrl+P still does).
inline constexpr const char* FRAME_OF_ANOTHER_ORIGIN_MESSAGE = "vantrel.frame-of-another-origin";

}  // namespace shell::gtk
