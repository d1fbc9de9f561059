// The pieces of Microsoft's C++ runtime that Microsoft's static WebView2 loader
// (WebView2LoaderStatic.lib, compiled with MSVC) expects from the program that links it. The
// mingw-w64 runtime supplies the rest of what the loader calls (msvcrt's operator delete, new[]
// and delete[], _purecall, the wide-string functions); these it lacks:
//
//   __security_cookie, __security_check_cookie    stack-buffer checks (/GS)
//   __guard_dispatch_icall_fptr                   indirect-call checks (/guard:cf)
//   _Init_thread_epoch, _Init_thread_header,      thread-safe function-local statics
//   _Init_thread_footer
//   std::nothrow, operator new(size, nothrow)     the loader's allocations
//   __imp_EventSetInformation                     the import slot of a Windows 8 function
//
// Names, values and behaviour are those of MSVC's runtime, on which the loader's compiled code
// relies. The loader has no exception handling, so nothing references _Init_thread_abort, the
// third function of thread-safe statics, and it is not here.
#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// ---- Stack-buffer checks ----
//
// A function with a local buffer stores __security_cookie XOR its stack pointer in its frame and,
// in its epilogue, passes that value XOR the stack pointer again to __security_check_cookie in
// RCX. The check runs with the function's return value still in RAX (or RDX, or XMM0), so it is
// written in assembly and clobbers nothing but the flags when the cookie matches. On a mismatch the
// stack has been overwritten: the process ends at once through fail-fast with
// FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2), as MSVC's runtime ends it.

extern "C" {
// MSVC's built-in value on x64, replaced with a value of this process's own before main.
std::uint64_t __security_cookie = 0x00002B992DDFA232;
}

asm(R"(
  .text
  .globl __security_check_cookie
  .def __security_check_cookie; .scl 2; .type 32; .endef
  .p2align 4
__security_check_cookie:
  cmpq __security_cookie(%rip), %rcx
  jne 1f
  ret
1:
  movl $2, %ecx
  int $0x29
)");

namespace {

constexpr std::uint64_t BUILT_IN_COOKIE = 0x00002B992DDFA232;
// MSVC's runtime keeps the upper 16 bits of the cookie zero on x64.
constexpr std::uint64_t COOKIE_BITS = 0x0000FFFFFFFFFFFF;

// What MSVC's runtime mixes into the cookie: the time, the process and thread ids, the performance
// counter and an address on the stack, which address-space randomisation moves from run to run.
std::uint64_t start_up_entropy() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  std::uint64_t entropy = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  entropy ^= GetCurrentThreadId();
  entropy ^= GetCurrentProcessId();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  entropy ^= (std::uint64_t{counter.LowPart} << 32) ^ static_cast<std::uint64_t>(counter.QuadPart);
  entropy ^= reinterpret_cast<std::uintptr_t>(&entropy);
  return entropy;
}

void set_security_cookie() {
  std::uint64_t cookie = start_up_entropy() & COOKIE_BITS;
  // Never the built-in value, nor 0, with which the stored check value would be the bare stack
  // pointer.
  if (cookie == 0 || cookie == BUILT_IN_COOKIE) {
    cookie = BUILT_IN_COOKIE + 1;
  }
  __security_cookie = cookie;
}

// The C runtime calls the entries of the .CRT$XI* sections, its C initialisers, first thing at
// start-up: before C++ constructors, before main and before any thread of ours exists, so the
// cookie never changes under a running check.
[[gnu::section(".CRT$XIV"),
  gnu::used]] void (*const set_security_cookie_at_start_up)() = &set_security_cookie;

}  // namespace

// ---- Indirect-call checks ----
//
// Code built with control-flow guard makes each indirect call through __guard_dispatch_icall_fptr
// with the target in RAX and the call's arguments in place. The program does not ask Windows for
// the checks (its header has no guard flag), so the dispatch is a plain jump to the target: the one
// MSVC's runtime uses where the checks are off.

extern "C" void vantrel_guard_dispatch_unchecked();

asm(R"(
  .text
  .globl vantrel_guard_dispatch_unchecked
  .def vantrel_guard_dispatch_unchecked; .scl 2; .type 32; .endef
  .p2align 4
vantrel_guard_dispatch_unchecked:
  jmp *%rax
)");

extern "C" void (*const __guard_dispatch_icall_fptr)() = &vantrel_guard_dispatch_unchecked;

// ---- Thread-safe function-local statics ----
//
// MSVC compiles `static T value = init();` in a function to
//
//   if (guard > _Init_thread_epoch) {         // _Init_thread_epoch: this thread's copy
//     _Init_thread_header(&guard);
//     if (guard == -1) { value = init(); _Init_thread_footer(&guard); }
//   }
//
// The guard is 0 until a thread claims the initialisation, -1 while it runs, and then the epoch
// at which it finished. Epochs count up from INT_MIN; a thread whose own epoch is at least the
// guard's has seen the value complete and skips the lock. A thread's epoch must therefore start at
// INT_MIN: at 0 no guard would ever be greater, and no static would be initialised.
//
// MSVC code reads its thread's copy the native (PE) way: from the thread's TLS block for this
// module (the TEB's ThreadLocalStoragePointer, at gs:0x58, indexed by _tls_index) at the
// variable's offset in the .tls section. mingw-w64's g++ compiles `thread_local` to emulated TLS,
// so the variable is placed in the section by hand instead: .tls$ sorts after .tls, where
// mingw-w64's tlssup puts _tls_start, the start of the template each thread's block is copied
// from, and before .tls$ZZZ, where it puts _tls_end.

extern "C" {
[[gnu::section(".tls$")]] int _Init_thread_epoch = INT_MIN;
extern unsigned long _tls_index;  // this module's slot in every thread's TLS array (tlssup)
extern char _tls_start;           // the first byte of this module's TLS template (tlssup)
}

namespace {

constexpr int UNINITIALIZED = 0;
constexpr int BEING_INITIALIZED = -1;

// The one lock of all statics, and the condition that an initialisation finished. Both need no
// set-up and no clean-up.
SRWLOCK statics_lock = SRWLOCK_INIT;
CONDITION_VARIABLE statics_initialized = CONDITION_VARIABLE_INIT;
int global_epoch = INT_MIN;  // under statics_lock

class StaticsLockHeld {
 public:
  StaticsLockHeld() { AcquireSRWLockExclusive(&statics_lock); }
  ~StaticsLockHeld() { ReleaseSRWLockExclusive(&statics_lock); }
  StaticsLockHeld(const StaticsLockHeld&) = delete;
  StaticsLockHeld& operator=(const StaticsLockHeld&) = delete;
};

// The calling thread's copy of _Init_thread_epoch, found as MSVC code finds it.
int& thread_epoch() {
  // The TEB's ThreadLocalStoragePointer. (GCC 12 takes mingw-w64's __readgsqword for an access
  // out of bounds, hence the instruction itself.)
  char* const* blocks = nullptr;
  asm("movq %%gs:0x58, %0" : "=r"(blocks));
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(&_Init_thread_epoch) -
                                reinterpret_cast<std::uintptr_t>(&_tls_start);
  return *reinterpret_cast<int*>(blocks[_tls_index] + offset);
}

}  // namespace

extern "C" {

// Claims the initialisation for the calling thread (the guard becomes -1), or waits while another
// thread runs it and returns with the value initialised and this thread's epoch brought up to date.
void _Init_thread_header(int* guard) noexcept {
  const StaticsLockHeld held;
  if (*guard == UNINITIALIZED) {
    *guard = BEING_INITIALIZED;
    return;
  }
  // Without _Init_thread_abort a claimed guard never returns to 0: it only waits for the footer.
  while (*guard == BEING_INITIALIZED) {
    SleepConditionVariableSRW(&statics_initialized, &statics_lock, INFINITE, 0);
  }
  thread_epoch() = global_epoch;
}

// The initialisation finished: a new epoch for the guard and this thread, and the waiters wake.
void _Init_thread_footer(int* guard) noexcept {
  {
    const StaticsLockHeld held;
    ++global_epoch;
    *guard = global_epoch;
    thread_epoch() = global_epoch;
  }
  WakeAllConditionVariable(&statics_initialized);
}

}  // extern "C"

// ---- Allocation ----
//
// The loader allocates with the nothrow operator new and frees with msvcrt's operator delete,
// which is msvcrt's free: the memory must come from msvcrt's malloc. std::nothrow is a
// one-byte tag object of an empty type. The names are MSVC's decorated ones, quoted for the
// assembler, and each definition has a section of its own so that the compiler never derives a
// section name from them.

struct MsvcNothrowTag {};

extern const MsvcNothrowTag msvc_nothrow __asm__("\"?nothrow@std@@3Unothrow_t@1@B\"");
[[gnu::section(".rdata$msvc_nothrow")]] const MsvcNothrowTag msvc_nothrow{};

void* msvc_operator_new_nothrow(std::size_t size, const MsvcNothrowTag& tag) noexcept
    __asm__("\"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\"");

// MSVC's operator new gives a distinct pointer for size 0; nullptr reports failure.
[[gnu::section(".text$msvc_operator_new_nothrow")]] void* msvc_operator_new_nothrow(
    std::size_t size, const MsvcNothrowTag& /*tag*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

// ---- A function of Windows 8 ----
//
// The loader's trace provider calls EventSetInformation, which advapi32 has from Windows 8 on; an
// import of it would make the loader of Windows Vista and 7 refuse the executable before any of
// its code runs. The loader's code calls through the function's import slot, so the slot is
// defined here, and the import library's is never linked: it points at a function that looks
// EventSetInformation up at run time and, where the system lacks it, answers ERROR_NOT_SUPPORTED,
// as the system does for information it cannot set. The provider works on without it.

namespace {

using EventSetInformationFunction = ULONG(WINAPI*)(ULONGLONG, int, void*, ULONG);

ULONG WINAPI event_set_information(ULONGLONG provider, int kind, void* information, ULONG size) {
  HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
  const auto set = advapi32 == nullptr
                       ? nullptr
                       : reinterpret_cast<EventSetInformationFunction>(reinterpret_cast<void*>(
                             GetProcAddress(advapi32, "EventSetInformation")));
  return set != nullptr ? set(provider, kind, information, size) : ERROR_NOT_SUPPORTED;
}

}  // namespace

extern "C" {
extern const EventSetInformationFunction __imp_EventSetInformation;
const EventSetInformationFunction __imp_EventSetInformation = &event_set_information;
}
