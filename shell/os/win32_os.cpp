// The process seam on Windows: CreateThread with a stack reservation, thread descriptions, the
// fail-fast interrupt.
#include <io.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os.hpp"
#include "win32_text.hpp"

namespace shell::os {
namespace {

// SetThreadDescription and GetThreadDescription arrived with Windows 10 1607: looked up at run
// time, so that the program still loads where they are missing (its threads are then unnamed).
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Function>
Function kernel32_function(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) {
    return nullptr;
  }
  // Converting between function pointer types is how GetProcAddress is meant to be used.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

DWORD WINAPI start_thread(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

result::Status<OsError> run_on_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  // The size is the stack's reservation, not its commitment: the pages are committed as the
  // thread touches them. The thread only reads `work`, which outlives it thanks to the wait.
  auto* argument = const_cast<std::function<void()>*>(&work);
  const std::unique_ptr<void, HandleCloser> thread(CreateThread(
      nullptr, stack_bytes, &start_thread, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    const DWORD code = GetLastError();
    return result::Failure(OsError{static_cast<int>(code), win32::describe_win32_error(code)});
  }
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

void name_current_thread(std::string_view name) {
  if (const auto set = kernel32_function<SetThreadDescriptionFunction>("SetThreadDescription")) {
    set(GetCurrentThread(), win32::to_wide(name).c_str());
  }
}

std::string current_thread_name() {
  const auto get = kernel32_function<GetThreadDescriptionFunction>("GetThreadDescription");
  PWSTR description = nullptr;
  if (get == nullptr || FAILED(get(GetCurrentThread(), &description)) || description == nullptr) {
    return {};
  }
  const win32::LocalMemory<wchar_t> owner(description);
  return win32::to_utf8(description);
}

std::string program_name() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring_view name(path, length);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const auto dot = name.rfind(L'.'); dot != std::wstring_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return win32::to_utf8(name);
}

void write_standard_error(std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const int written = _write(2, data, static_cast<unsigned>(left));
    if (written <= 0) {
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void fail_fast(unsigned code) {
  // __fastfail(code), which mingw-w64 does not declare: the fail-fast interrupt with the code in
  // ECX. The system ends the process with STATUS_STACK_BUFFER_OVERRUN (0xC0000409) at once;
  // nothing after it runs.
  asm volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace shell::os
