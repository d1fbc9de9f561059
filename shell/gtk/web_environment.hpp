// The environment every web view of the application runs in: where it keeps its profile, which
// extra certificate it trusts, and how downloads are saved.
#pragma once

#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"
#include "shell/config.hpp"

namespace shell::gtk {

/// A web context whose profile (cookies kept across runs, storage, cache) lives in the user's
/// data and cache folders under the application's identifier, or in WebKit's default places when
/// those folders cannot be determined.
GObjectPtr<WebKitWebContext> create_web_context(const Config& config);

}  // namespace shell::gtk
