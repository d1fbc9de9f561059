// The `opener` extension: opens URLs with the system's default handler (browser, mail client,
// dialler). It brings the link-click page script, which routes new-window link clicks to its
// open-URL command, and allows every navigation.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "external_schemes.hpp"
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

/// The one way the shell hands a URL off: open_with_default_handler on one of `app`'s blocking
/// workers, which keeps `app` alive until the open has ended. Returns at once; how the open ends
/// is not reported, and a pool that is shutting down drops the hand-off without a word. Fails only
/// when no worker was running and none could be started: what that means is for the caller to
/// say, at its call.
[[nodiscard]] result::Status<OsError> hand_off(std::shared_ptr<App> app, std::string url);

/// hand_off() for a refused navigation of `from`, when the window permits it now
/// (WebView::take_hand_off); otherwise, or once the application is gone, the hand-off is dropped
/// without a word, as a failed open would be.
[[nodiscard]] result::Status<OsError> hand_off(const WebView& from, std::string url);

}  // namespace shell::opener
