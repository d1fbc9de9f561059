// The process seam: what the shell needs from the operating system as a process. shell/os holds
// one implementation per system, and the build picks the one that fits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "shell/errors.hpp"

namespace shell::os {

/// Runs `work` on a new thread whose stack reservation is exactly `stack_bytes`, and waits for the
/// thread to end. Fails only when the system refuses the thread; `work` has not run then.
[[nodiscard]] result::Status<OsError> run_on_thread(std::size_t stack_bytes,
                                                    const std::function<void()>& work);

/// Names the calling thread, as debuggers and fatal reports show it. Where the system keeps fewer
/// bytes than the name has, it is cut before a character that would not fit whole.
void name_current_thread(std::string_view name);

/// The name the calling thread was given, or empty when it has none (or the system keeps none).
std::string current_thread_name();

/// The name the program runs under: its file name without folder and extension.
std::string program_name();

/// Writes `text` to standard error with as few writes as the system allows, so that the reports
/// of two threads do not interleave. Errors are ignored: there is nowhere left to report them.
void write_standard_error(std::string_view text);

/// Ends the process at once: no unwinding, no exit handlers, no message box. On Windows through
/// the fail-fast mechanism with `code`; elsewhere through abort(), which carries no code.
[[noreturn]] void fail_fast(unsigned code);

}  // namespace shell::os
