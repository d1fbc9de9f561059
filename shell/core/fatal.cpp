#include "shell/fatal.hpp"

#include <cxxabi.h>

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "os.hpp"

namespace shell {
namespace {

// FAST_FAIL_FATAL_APP_EXIT, the fail-fast code of an application that ends itself.
constexpr unsigned FATAL_APP_EXIT = 7;

// "<program>: fatal error on thread '<name>' at <file>:<line>: <message>[: <description>]", on
// one line. The build writes source paths relative to the source tree.
[[noreturn]] void report_and_end(std::string_view message, const std::string_view* description,
                                 const std::source_location& location) {
  std::string thread = os::current_thread_name();
  if (thread.empty()) {
    thread = "<unnamed>";
  }
  std::string report = os::program_name();
  report.append(": fatal error on thread '")
      .append(thread)
      .append("' at ")
      .append(location.file_name())
      .append(":")
      .append(std::to_string(location.line()))
      .append(": ")
      .append(message);
  if (description != nullptr) {
    report.append(": ").append(*description);
  }
  report.append("\n");
  os::write_standard_error(report);
  os::fail_fast(FATAL_APP_EXIT);
}

}  // namespace

void fatal(std::string_view message, std::source_location location) {
  report_and_end(message, nullptr, location);
}

void fatal(std::string_view message, std::string_view description, std::source_location location) {
  report_and_end(message, &description, location);
}

void report_uncaught_exception() {
  // The exception being handled, if any, is still there to be rethrown and read.
  const std::type_info* const type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    fatal("std::terminate called without an active exception");
  }
  try {
    throw;
  } catch (const std::exception& error) {
    fatal("uncaught exception", error.what());
  } catch (...) {
    fatal("uncaught exception", std::string("of type ") + type->name());
  }
}

void name_current_thread(std::string_view name) {
  os::name_current_thread(name);
}

}  // namespace shell
