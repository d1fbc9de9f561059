#include "shell/fatal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <io.h>

#include "fail_fast.hpp"
#else
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace shell {
namespace {

// Linux keeps at most 15 bytes of a thread name, plus the terminating 0.
constexpr std::size_t THREAD_NAME_CAPACITY = 16;

std::string current_thread_name() {
#if defined(_WIN32)
  return "<unnamed>";  // the Windows back end has no thread names to offer yet
#else
  char name[THREAD_NAME_CAPACITY] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "<unnamed>";
  }
  return name;
#endif
}

void write_report(const std::string& report) {
  // One write call for the whole report, so that reports of two threads failing at once do not
  // interleave line by line; the loop only continues after a partial write.
  const char* data = report.data();
  std::size_t left = report.size();
  while (left > 0) {
#if defined(_WIN32)
    const int written = _write(2, data, static_cast<unsigned>(left));
#else
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
#endif
    if (written <= 0) {
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void report_and_end(std::string_view message, const std::string_view* description,
                                 const std::source_location& location) {
  std::string report = "thread '" + current_thread_name() + "' panicked at ";
  report.append(location.file_name())
      .append(":")
      .append(std::to_string(location.line()))
      .append(":")
      .append(std::to_string(location.column()))
      .append(":\n")
      .append(message);
  if (description != nullptr) {
    report.append(": ").append(*description);
  }
  report.append("\n");
  write_report(report);
#if defined(_WIN32)
  // WINDOWS BACK END: defined in shell/win32; ends the process with FAST_FAIL_FATAL_APP_EXIT.
  fail_fast_fatal_app_exit();
#else
  std::abort();  // no unwinding, no exit handlers
#endif
}

}  // namespace

void fatal(std::string_view message, std::source_location location) {
  report_and_end(message, nullptr, location);
}

void fatal(std::string_view message, std::string_view description, std::source_location location) {
  report_and_end(message, &description, location);
}

void name_current_thread(const char* name) {
#if defined(_WIN32)
  (void)name;  // WINDOWS BACK END: SetThreadDescription, once the Windows back end exists
#else
  std::string_view whole(name);
  std::size_t length = std::min(whole.size(), THREAD_NAME_CAPACITY - 1);
  // Cut before a UTF-8 continuation byte rather than inside a character.
  while (length > 0 && length < whole.size() &&
         (static_cast<unsigned char>(whole[length]) & 0xC0U) == 0x80U) {
    --length;
  }
  const std::string truncated(whole.substr(0, length));
  pthread_setname_np(pthread_self(), truncated.c_str());
#endif
}

}  // namespace shell
