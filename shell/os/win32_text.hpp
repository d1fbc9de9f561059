// UTF-8 (the shell's strings) to UTF-16 (Windows' strings) and back, and the system's error texts.
// Shared by the process seam and the Windows back end.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace shell::win32 {

/// Ill-formed input is replaced character by character (U+FFFD), never refused.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);
/// `text` may be null, which reads as empty.
std::string to_utf8(const wchar_t* text);

/// Owns memory the system handed over from LocalAlloc (FormatMessageW's and GetThreadDescription's
/// texts) and frees it with LocalFree.
struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

/// The system's text for a Win32 error code, without the trailing line break.
std::string describe_win32_error(unsigned long code);

}  // namespace shell::win32
