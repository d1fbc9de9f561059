// The checks of the Windows test programs: each failed one is reported on standard error and
// counted, and the program's exit status says whether any failed.
#pragma once

#include <cstdio>
#include <string>

namespace test {

inline int& failures() {
  static int count = 0;
  return count;
}

inline void check(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures();
  }
}

/// Prints the verdict ("all passed" or "failures") and returns the exit status.
inline int verdict() {
  std::printf("%s\n", failures() == 0 ? "all passed" : "failures");
  return failures() == 0 ? 0 : 1;
}

}  // namespace test
