// Which profile a running program is: the name it owns on the session bus, so that one process
// runs on each profile however its folder is reached.
#pragma once

#include <string>
#include <vector>

#include "window_plan.hpp"

namespace shell::gtk {

/// `path` made absolute, with every symbolic link resolved and no ".", ".." or repeated slashes:
/// the name of what it leads to, however it is reached. The part that does not exist yet (a
/// profile's folder before its first start) is kept as written below the deepest folder that does.
std::string canonical_path(const std::string& path);

/// The name the running program owns on the session bus while it runs: its identifier and, as one
/// more element, a digest of the canonical paths of its profile folders.
std::string single_instance_name(const std::string& identifier,
                                 const std::vector<WindowPlan>& plans);

}  // namespace shell::gtk
