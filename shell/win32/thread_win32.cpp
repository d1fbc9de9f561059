#include <windows.h>

#include <functional>
#include <string>

#include "handles.hpp"
#include "shell/fatal.hpp"
#include "shell/thread.hpp"
#include "text.hpp"

namespace shell {
namespace {

struct ThreadStart {
  const std::string& name;
  const std::function<void()>& work;
};

DWORD WINAPI start_thread(void* argument) {
  const auto& start = *static_cast<const ThreadStart*>(argument);
  name_current_thread(start.name.c_str());
  start.work();
  return 0;
}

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

result::Status<OsError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                      const std::function<void()>& work) {
  ThreadStart start{name, work};
  // The size is the stack's reservation, not its commitment: the pages are committed as the
  // thread touches them.
  const win32::UniqueHandle thread(CreateThread(nullptr, stack_bytes, &start_thread, &start,
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    const DWORD code = GetLastError();
    return result::Failure(OsError{static_cast<int>(code), win32::describe_win32_error(code)});
  }
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

void report_refused_thread(std::size_t stack_bytes, const OsError& error) {
  fatal("unable to create thread with " + describe_size(stack_bytes) + " stack", error.describe());
}

}  // namespace shell
