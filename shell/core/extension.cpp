/*
 * Joins an extension name and a command name with one colon into the command's wire name, e.g.
 * "files" and "read" give "files:read".
 */
#include "shell/extension.hpp"

#include <string>
#include <string_view>

namespace shell {

std::string command_wire_name(std::string_view extension, std::string_view command) {
  std::string wire_name;
  wire_name.reserve(extension.size() + 1 + command.size());
  wire_name.append(extension).append(":").append(command);
  return wire_name;
}

}  // namespace shell
