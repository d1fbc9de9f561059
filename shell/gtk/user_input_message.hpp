// Where the user's input went: the web process extension tells the program, as a
// WebKitUserMessage named USER_INPUT_MESSAGE with the serialized origin of the frame's document
// as its one parameter ("s"), each time the user's own input reaches a frame of another origin
// than the input before it (web_extension/report_user_input.js). WebKitGTK's permission requests
// do not say which frame asks; a request that only a document with the user's activation can
// make comes from that frame or from a document above it (permission_prompt.hpp).
#pragma once

namespace shell::gtk {

inline constexpr const char* USER_INPUT_MESSAGE = "vantrel.user-input";

}  // namespace shell::gtk
