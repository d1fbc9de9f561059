// Running work on a thread of its own with a given stack reservation, and waiting for it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include "result/result.hpp"
#include "shell/errors.hpp"

namespace shell {

/// Starts `work` on a new thread named `name` whose stack reservation is exactly `stack_bytes`,
/// and waits for it to end. Fails only when the system refuses the thread.
[[nodiscard]] result::Status<OsError> run_on_thread(const std::string& name,
                                                    std::size_t stack_bytes,
                                                    const std::function<void()>& work);

/// The fatal report for a thread the system refused, made at `location`: "unable to create thread
/// with 8MiB stack: " + the system error (the size written as the reservation asked for).
[[noreturn]] void report_refused_thread(std::size_t stack_bytes, const OsError& error,
                                        const std::source_location& location);

/// Like run_on_thread, returning what `work` returns; a refused thread is fatal, reported at the
/// caller's location with "unable to create thread with <size> stack: " + the system error, the
/// size written as "8MiB".
template <class Work>
auto run_on_thread_or_die(const std::string& name, std::size_t stack_bytes, Work work,
                          std::source_location location = std::source_location::current())
    -> decltype(work()) {
  std::optional<decltype(work())> output;
  const auto status = run_on_thread(name, stack_bytes, [&] { output.emplace(work()); });
  if (!status) {
    report_refused_thread(stack_bytes, status.error(), location);
  }
  return std::move(*output);
}

}  // namespace shell
