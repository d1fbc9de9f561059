// The `opener` extension: opens URLs with the system's default handler (browser, mail client,
// dialler). It brings the link-click page script, which routes new-window link clicks to its
// open-URL command, and allows every navigation.
#pragma once

#include <string_view>

#include "result/result.hpp"
#include "shell/app.hpp"
#include "shell/errors.hpp"
#include "shell/extension.hpp"

namespace shell::opener {

inline constexpr std::string_view EXTENSION_NAME = "opener";
/// The open-URL command; its one argument is `url`. On the wire: "opener:open_url".
inline constexpr std::string_view OPEN_URL_COMMAND = "open_url";

/// The extension with its default options.
Extension extension();

/// Opens `url` with the system's default handler, naming no particular application, after
/// escaping what a handler's command line could misread (escape_for_default_handler). Blocking:
/// run it on a blocking worker. Finding no `opener` extension registered on `app` is fatal.
result::Status<OsError> open_with_default_handler(const App& app, std::string_view url);

}  // namespace shell::opener
