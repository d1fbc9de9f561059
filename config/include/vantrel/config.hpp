// The program's compiled-in configuration.
#pragma once

#include "shell/config.hpp"

namespace vantrel {

/// Builds the whole configuration object: identity, the main window on the application address,
/// packaging, security, package information, and the empty permission set and asset table. It
/// names no default window icon, so the shell gives the window the executable's own. Ends the
/// process with a fatal report when the application address or the version does not parse.
[[nodiscard]] shell::Config create_config();

}  // namespace vantrel
