/*
 * Runs work on a new thread, named first, and blocks until the thread ends.
 */
#include <windows.h>

#include <functional>
#include <string>

#include "handles.hpp"
#include "shell/fatal.hpp"
#include "shell/thread.hpp"
#include "text.hpp"

namespace shell {
namespace {

// Holds references, not copies; they stay valid only because run_on_thread waits for the thread
// before its locals go.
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

}  // namespace

result::Status<OsError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                      const std::function<void()>& work) {
  ThreadStart start{name, work};
  // The size is the stack's reservation, not its commitment: the pages are committed as the
  // thread touches them.
  const win32::UniqueHandle thread(CreateThread(nullptr, stack_bytes, &start_thread, &start,
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  // A failed creation is reported with GetLastError's code and the system's text for it.
  if (!thread) {
    const DWORD code = GetLastError();
    return result::Failure(OsError{static_cast<int>(code), win32::describe_win32_error(code)});
  }
  // This wait keeps start, name and work alive for the thread's whole run.
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace shell
