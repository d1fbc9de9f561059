#include <string>

#include "shell/fatal.hpp"
#include "shell/thread.hpp"

namespace shell {
namespace {

// "8MiB", or KiB or bytes for sizes that are not whole MiB.
std::string describe_size(std::size_t bytes) {
  constexpr std::size_t MIB = 1024 * 1024;
  constexpr std::size_t KIB = 1024;
  if (bytes % MIB == 0) {
    return std::to_string(bytes / MIB) + "MiB";
  }
  if (bytes % KIB == 0) {
    return std::to_string(bytes / KIB) + "KiB";
  }
  return std::to_string(bytes) + "B";
}

}  // namespace

void report_refused_thread(std::size_t stack_bytes, const OsError& error) {
  fatal("unable to create thread with " + describe_size(stack_bytes) + " stack", error.describe());
}

}  // namespace shell
