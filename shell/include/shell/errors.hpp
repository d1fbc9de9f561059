// Error values at the shell's boundaries.
#pragma once

#include <string>

namespace shell {

/// An error reported by the operating system: its code and its text.
struct OsError {
  int code = 0;
  std::string message;

  /// "message (os error code)", as fatal reports print it.
  std::string describe() const { return message + " (os error " + std::to_string(code) + ")"; }
};

/// Why the run operation could not build the application or start its event loop.
struct RunError {
  std::string description;
};

}  // namespace shell
