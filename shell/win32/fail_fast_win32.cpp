#include "fail_fast.hpp"

namespace shell {

void fail_fast_fatal_app_exit() {
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT), which mingw-w64 does not declare: the fail-fast
  // interrupt with the code in ECX. The system ends the process with STATUS_STACK_BUFFER_OVERRUN
  // (0xC0000409) at once; nothing after it runs.
  constexpr unsigned FAST_FAIL_FATAL_APP_EXIT_CODE = 7;
  asm volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT_CODE) : "memory");
  __builtin_unreachable();
}

}  // namespace shell
