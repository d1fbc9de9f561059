// The command-line arguments the shell starts a Chromium-based system web view with.
#pragma once

#include <string>

#include "result/result.hpp"
#include "shell/config.hpp"

namespace shell {

/// Additional arguments replace everything; otherwise the two fixed switches, then a proxy
/// switch when a proxy is configured. A proxy URL of a scheme other than http or socks5 fails.
[[nodiscard]] result::Result<std::string, std::string> compose_browser_arguments(
    const WindowConfig& window);

}  // namespace shell
