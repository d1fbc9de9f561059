// Fatal reports: one report on standard error (thread name, source location, message), then the
// process ends at once, without unwinding or exit handlers (abort() on POSIX, the fail-fast
// mechanism with FAST_FAIL_FATAL_APP_EXIT on Windows).
#pragma once

#include <source_location>
#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location location = std::source_location::current());

/// For a failed result: the report reads message + ": " + description.
[[noreturn]] void fatal(std::string_view message, std::string_view description,
                        std::source_location location = std::source_location::current());

/// Names the calling thread, as fatal reports show it.
void name_current_thread(const char* name);

}  // namespace shell
