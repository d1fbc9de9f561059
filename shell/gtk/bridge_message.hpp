// How a page-bridge message travels on Linux: the web process extension sends it to the program
// as a WebKitUserMessage named BRIDGE_MESSAGE with parameters (sender URL, request JSON), "(ss)";
// the program answers with a message of the same name whose parameter is the reply JSON, "s".
// The sender URL is that of the document of the frame that posted, as WebKit knows it in the web
// process (web_extension/bridge_handler.cpp), never a value the page wrote.
#pragma once

namespace shell::gtk {

inline constexpr const char* BRIDGE_MESSAGE = "vantrel.bridge";

}  // namespace shell::gtk
