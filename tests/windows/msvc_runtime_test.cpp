// Checks of shell/win32/msvc_runtime_support.cpp, run under Wine, through the symbols the static
// WebView2 loader links against and the way its MSVC-compiled code uses them: the thread-local
// epoch read through the TEB, function-local statics initialised by many threads at once, the
// stack cookie and its check (a bad cookie in a child process), the indirect-call dispatch and the
// nothrow operator new.
//
// Modes for the child processes: "cookie" exits with the low 32 bits of its cookie, "bad-cookie"
// runs a failing cookie check.
#include <malloc.h>  // _msize, msvcrt's: the size of a block from its malloc
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check.hpp"

extern "C" {
extern std::uint64_t __security_cookie;
void __security_check_cookie(std::uint64_t value);
extern void (*const __guard_dispatch_icall_fptr)();
extern int _Init_thread_epoch;
void _Init_thread_header(int* guard) noexcept;
void _Init_thread_footer(int* guard) noexcept;
extern unsigned long _tls_index;
extern char _tls_start;  // the TLS template, from mingw-w64's tlssup
extern char _tls_end;
// The epoch's offset in the .tls section, as the linker resolves MSVC code's SECREL relocation.
extern const std::uint32_t msvc_test_epoch_secrel;
// Returns RCX * 2 in RAX and touches nothing else: a target for the dispatch.
std::uint64_t msvc_test_double_rcx(std::uint64_t value);
}

asm(R"(
  .section .rdata$msvc_test_epoch_secrel,"dr"
  .globl msvc_test_epoch_secrel
  .p2align 2
msvc_test_epoch_secrel:
  .secrel32 _Init_thread_epoch

  .text
  .globl msvc_test_double_rcx
  .p2align 4
msvc_test_double_rcx:
  leaq (%rcx,%rcx), %rax
  ret
)");

struct MsvcNothrowTag {};
void* msvc_operator_new_nothrow(std::size_t size, const MsvcNothrowTag& tag) noexcept
    __asm__("\"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\"");
void msvc_operator_delete(void* block) noexcept __asm__("\"??3@YAXPEAX@Z\"");  // msvcrt's

namespace {

using test::check;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::uintptr_t address(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

// The calling thread's _Init_thread_epoch, found as MSVC code finds it: the TEB's TLS array
// (gs:0x58) at _tls_index, then the section-relative offset.
int* epoch_slot() {
  char* const* blocks = nullptr;
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  return reinterpret_cast<int*>(blocks[_tls_index] + msvc_test_epoch_secrel);
}

Handle start_thread(LPTHREAD_START_ROUTINE function, void* argument) {
  Handle thread(CreateThread(nullptr, 0, function, argument, 0, nullptr));
  check(thread != nullptr, "a thread starts");
  return thread;
}

// Runs this program again with `argument` and returns its exit code.
DWORD run_child(const wchar_t* argument) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command_line = std::wstring(L"\"") + path + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    check(false, "the child process starts");
    return 0;
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// The epoch is native TLS: inside the TLS template where the linker resolves MSVC code's offset,
// and INT_MIN in every thread's copy, the main thread's and a new one's.
void test_epoch_in_native_tls() {
  const std::uintptr_t epoch = address(&_Init_thread_epoch);
  check(epoch >= address(&_tls_start) && epoch + sizeof(int) <= address(&_tls_end),
        "the epoch lies in the TLS template");
  check(msvc_test_epoch_secrel == epoch - address(&_tls_start),
        "MSVC code's offset is the epoch's offset from the template's start");
  check(_Init_thread_epoch == INT_MIN, "the template holds INT_MIN");
  check(*epoch_slot() == INT_MIN,
        "the main thread's epoch is INT_MIN, got " + std::to_string(*epoch_slot()));
  int in_new_thread = 0;
  const Handle thread = start_thread(
      [](void* result) -> DWORD {
        *static_cast<int*>(result) = *epoch_slot();
        return 0;
      },
      &in_new_thread);
  WaitForSingleObject(thread.get(), INFINITE);
  check(in_new_thread == INT_MIN,
        "a new thread's epoch is INT_MIN, got " + std::to_string(in_new_thread));
}

// One function-local static with a slow initialiser, as MSVC compiles it:
//   if (guard > epoch) { _Init_thread_header(&guard); if (guard == -1) { init; footer } }
struct SlowStatic {
  int guard = 0;
  int value = 0;
  std::atomic<int> initialiser_runs{0};

  int use(bool& saw_in_progress) {
    const std::atomic_ref<int> observed(guard);
    if (observed.load() > *epoch_slot()) {
      saw_in_progress = observed.load() == -1;
      _Init_thread_header(&guard);
      if (observed.load() == -1) {
        initialiser_runs.fetch_add(1);
        Sleep(200);
        value = 42;
        _Init_thread_footer(&guard);
      }
    }
    return value;
  }
};

struct Contender {
  SlowStatic* shared = nullptr;
  HANDLE start = nullptr;
  std::atomic<int>* waiting = nullptr;
  int seen = 0;
  int epoch_after = 0;
  bool saw_in_progress = false;
};

// Many threads, released together, reach the static while one of them initialises it: the
// initialiser runs once, the others wait for it, and every thread sees the value and ends with
// its epoch at the guard's.
void test_contended_static() {
  constexpr int THREADS = 16;
  SlowStatic shared;
  const Handle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> waiting{0};
  std::vector<Contender> contenders(THREADS);
  std::vector<Handle> threads;
  for (Contender& contender : contenders) {
    contender.shared = &shared;
    contender.start = start.get();
    contender.waiting = &waiting;
    threads.push_back(start_thread(
        [](void* argument) -> DWORD {
          auto& self = *static_cast<Contender*>(argument);
          self.waiting->fetch_add(1);
          WaitForSingleObject(self.start, INFINITE);
          self.seen = self.shared->use(self.saw_in_progress);
          self.epoch_after = *epoch_slot();
          return 0;
        },
        &contender));
  }
  for (int tries = 0; waiting.load() < THREADS && tries < 1000; ++tries) {
    Sleep(5);
  }
  SetEvent(start.get());
  for (const Handle& thread : threads) {
    WaitForSingleObject(thread.get(), INFINITE);
  }

  check(shared.initialiser_runs.load() == 1,
        "the initialiser ran once, not " + std::to_string(shared.initialiser_runs.load()));
  check(shared.guard == INT_MIN + 1,
        "the guard holds the first epoch, got " + std::to_string(shared.guard));
  int in_progress = 0;
  for (const Contender& contender : contenders) {
    check(contender.seen == 42, "a thread saw " + std::to_string(contender.seen));
    check(contender.epoch_after == shared.guard,
          "a thread's epoch is " + std::to_string(contender.epoch_after));
    in_progress += contender.saw_in_progress ? 1 : 0;
  }
  check(in_progress > 0, "some thread arrived while the initialiser ran");
}

// A value of this process's own with the upper 16 bits clear, set before main; a failing check
// ends the process through fail-fast (STATUS_STACK_BUFFER_OVERRUN, which Wine reports as exit
// status 9).
void test_cookie() {
  check(__security_cookie != 0 && __security_cookie != 0x00002B992DDFA232,
        "the cookie was set at start-up");
  check(__security_cookie >> 48 == 0, "the cookie's upper 16 bits are clear");
  check(run_child(L"cookie") != static_cast<DWORD>(__security_cookie & 0xFFFFFFFF),
        "another process has another cookie");
  check(run_child(L"bad-cookie") == 0xC0000409, "a bad cookie ends the process through fail-fast");
}

// MSVC code calls the cookie check with its return value live in RAX, RDX or XMM0, and makes
// indirect calls through the dispatch with the target in RAX and the arguments in place.
void test_check_and_dispatch_registers() {
  std::uint64_t rax = 0x0123456789ABCDEF;
  std::uint64_t rcx = __security_cookie;
  std::uint64_t rdx = 0xFEDCBA9876543210;
  const double xmm0_before = 2.5;
  double xmm0_after = 0;
  asm volatile(
      "movsd %[before], %%xmm0\n\t"
      "call __security_check_cookie\n\t"
      "movsd %%xmm0, %[after]"
      : "+a"(rax), "+c"(rcx), "+d"(rdx), [after] "=m"(xmm0_after)
      : [before] "m"(xmm0_before)
      : "xmm0", "cc", "memory");
  check(rax == 0x0123456789ABCDEF && rcx == __security_cookie && rdx == 0xFEDCBA9876543210 &&
            xmm0_after == xmm0_before,
        "a passing cookie check keeps RAX, RCX, RDX and XMM0");

  std::uint64_t result = 0;
  asm volatile("call *%[dispatch]"
               : "=a"(result)
               : "a"(&msvc_test_double_rcx),
                 "c"(std::uint64_t{21}), [dispatch] "m"(__guard_dispatch_icall_fptr)
               : "cc", "memory");
  check(result == 42, "the dispatch reaches the target with its argument");
}

// std::nothrow, by its MSVC name (which the compiler cannot reach through its usual indirection
// for data in another object).
const MsvcNothrowTag& msvc_nothrow() {
  const MsvcNothrowTag* tag = nullptr;
  asm("leaq \"?nothrow@std@@3Unothrow_t@1@B\"(%%rip), %0" : "=r"(tag));
  return *tag;
}

// The loader frees with msvcrt's operator delete: its blocks must come from msvcrt's malloc.
void test_nothrow_new() {
  void* const block = msvc_operator_new_nothrow(64, msvc_nothrow());
  check(block != nullptr && _msize(block) >= 64, "64 bytes from msvcrt's heap");
  std::memset(block, 0xA5, 64);
  msvc_operator_delete(block);
  void* const empty = msvc_operator_new_nothrow(0, msvc_nothrow());
  check(empty != nullptr, "size 0 gives a pointer");
  msvc_operator_delete(empty);
  check(msvc_operator_new_nothrow(SIZE_MAX / 2, msvc_nothrow()) == nullptr,
        "an impossible size gives nullptr");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "cookie") == 0) {
    // An exit code carries 32 bits: enough to tell two processes' cookies apart.
    return static_cast<int>(__security_cookie & 0xFFFFFFFF);
  }
  if (argc > 1 && std::strcmp(argv[1], "bad-cookie") == 0) {
    __security_check_cookie(__security_cookie ^ 1);
    return 3;  // the check returned
  }
  test_epoch_in_native_tls();  // first: no static has changed the main thread's epoch yet
  test_contended_static();
  test_cookie();
  test_check_and_dispatch_registers();
  test_nothrow_new();
  return test::verdict();
}
