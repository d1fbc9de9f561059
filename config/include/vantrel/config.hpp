// The program's compiled-in configuration.
#pragma once

#include "shell/config.hpp"

namespace vantrel {

/// Builds the whole configuration object: identity, the main window on the application address,
/// packaging, security, package information, the default window icon, and the empty permission
/// set and asset table. Ends the process with a fatal report when the application address or the
/// version does not parse; a missing or unreadable icon only leaves the icon absent.
[[nodiscard]] shell::Config create_config();

}  // namespace vantrel
