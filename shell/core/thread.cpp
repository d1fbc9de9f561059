/*
 * Wraps the system's thread start so that each new thread carries its name before its work runs,
 * and turns a refused thread into a fatal report.
 */
#include "shell/thread.hpp"

#include <string>

#include "os.hpp"
#include "shell/fatal.hpp"

namespace shell {
namespace {

// "8MiB", or KiB or bytes for sizes that are not whole MiB.
std::string describe_size(std::size_t bytes) {
  constexpr std::size_t MIB = 1024 * 1024;
  constexpr std::size_t KIB = 1024;
  // For example, 8388608 gives "8MiB", 12288 gives "12KiB" and 1000 gives "1000B"; zero counts as
  // whole MiB.
  if (bytes % MIB == 0) {
    return std::to_string(bytes / MIB) + "MiB";
  }
  if (bytes % KIB == 0) {
    return std::to_string(bytes / KIB) + "KiB";
  }
  return std::to_string(bytes) + "B";
}

}  // namespace

result::Status<OsError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                      const std::function<void()>& work) {
  // The lambda captures `name` and `work` by reference, which holds only because os::run_on_thread
  // waits for the thread to end.
  return os::run_on_thread(stack_bytes, [&] {
    os::name_current_thread(name);
    work();
  });
}

void report_refused_thread(std::size_t stack_bytes, const OsError& error,
                           const std::source_location& location) {
  fatal("unable to create thread with " + describe_size(stack_bytes) + " stack", error.describe(),
        location);
}

}  // namespace shell
