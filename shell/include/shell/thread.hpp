// Running work on a thread of its own with a given stack reservation, and waiting for it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "result/result.hpp"
#include "shell/errors.hpp"

namespace shell {

inline constexpr std::size_t EIGHT_MIB = 8 * 1024 * 1024;

/// Starts `work` on a new thread named `name` whose stack reservation is exactly `stack_bytes`,
/// and waits for it to end. Fails only when the system refuses the thread.
[[nodiscard]] result::Status<OsError> run_on_thread(const std::string& name,
                                                    std::size_t stack_bytes,
                                                    const std::function<void()>& work);

/// The fatal report for a thread the system refused: "unable to create thread with 8MiB stack: "
/// + the system error (the size written as the reservation asked for).
[[noreturn]] void report_refused_thread(std::size_t stack_bytes, const OsError& error);

/// Like run_on_thread, returning what `work` returns; a refused thread is fatal with the report
/// "unable to create thread with 8MiB stack: " + the system error (for the 8 MiB reservation).
template <class Work>
auto run_on_thread_or_die(const std::string& name, std::size_t stack_bytes, Work work)
    -> decltype(work()) {
  std::optional<decltype(work())> output;
  const auto status = run_on_thread(name, stack_bytes, [&] { output.emplace(work()); });
  if (!status) {
    report_refused_thread(stack_bytes, status.error());
  }
  return std::move(*output);
}

}  // namespace shell
