// The environment every web view of the application runs in: where it keeps its profile, which
// extra certificate it trusts, and how downloads are saved.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "shell/config.hpp"
#include "window_plan.hpp"

namespace shell::gtk {

/// Where the web processes find the program's extension, and how it reaches the program and makes
/// sure it did (navigation_proof.hpp).
struct WebExtensionSetup {
  std::string folder;
  std::string navigation_server_address;
  std::vector<std::uint8_t> navigation_key;
  /// The start pages of the windows that are of the application's origin (navigation_protocol.hpp).
  std::vector<std::string> start_addresses;
};

/// Why WebKit's web-process sandbox cannot start on this system, or nullopt when it can:
/// bubblewrap, which the sandbox runs every web process in, is tried once with the namespaces it
/// takes. Without user namespaces (or a setuid bubblewrap) it cannot make them. WebKit's own
/// switch in the environment that would run web processes without it counts as a problem too.
std::optional<std::string> sandbox_problem();

/// A web context whose profile (cookies kept across runs, storage) lives in the plan's data folder
/// and its cache in the plan's cache folder, or in WebKit's default places where the plan names
/// none. Its web processes run sandboxed and load the program's extension.
GObjectPtr<WebKitWebContext> create_web_context(const WindowPlan& plan, const Config& config,
                                                const WebExtensionSetup& extension);

}  // namespace shell::gtk
