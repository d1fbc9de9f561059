// Where the program's web process extension is installed: a folder at a fixed place relative to
// the program's own executable, the same in the build tree and in an installation.
#pragma once

#include <optional>
#include <string>

namespace shell::gtk {

/// The folder holding the web process extension, or nothing when the extension is not there.
std::optional<std::string> web_extension_folder();

}  // namespace shell::gtk
