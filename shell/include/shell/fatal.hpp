// Fatal reports: one line on standard error,
//   <program>: fatal error on thread '<thread>' at <file>:<line>: <message>[: <description>]
// then the process ends at once, without unwinding or exit handlers (the fail-fast mechanism with
// FAST_FAIL_FATAL_APP_EXIT on Windows, abort() elsewhere).
#pragma once

#include <source_location>
#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location location = std::source_location::current());

/// For a failed result: the report reads message + ": " + description.
[[noreturn]] void fatal(std::string_view message, std::string_view description,
                        std::source_location location = std::source_location::current());

/// Ends the process through a fatal report when std::terminate is called: for an exception that
/// nothing caught, "uncaught exception: " + its what() (or its type). The builder installs it as
/// the terminate handler, so it serves every thread of the process.
[[noreturn]] void report_uncaught_exception();

/// Names the calling thread, as fatal reports show it.
void name_current_thread(std::string_view name);

}  // namespace shell
