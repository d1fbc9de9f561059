// The default terminate handler of the Windows programs: the shell's fatal report for uncaught
// exceptions (shell::report_uncaught_exception), which the builder also installs with
// std::set_terminate, and which is then the handler from the process's first instruction on.
//
// libstdc++ starts with __gnu_cxx::__verbose_terminate_handler as the handler, and installs it
// again on std::set_terminate(nullptr), so its code stays in every program that can terminate,
// whichever handler is installed. Defining that function here, in an object linked ahead of
// libstdc++, takes the place of libstdc++'s version, which prints the exception's demangled type
// and aborts, and keeps its demangler (about 45 KB) out of the executable.
#include <exception>

#include "shell/fatal.hpp"

void __gnu_cxx::__verbose_terminate_handler() {
  shell::report_uncaught_exception();
}
