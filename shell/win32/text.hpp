// UTF-8 (the shell's strings) to UTF-16 (Windows' strings) and back.
#pragma once

#include <string>
#include <string_view>

namespace shell::win32 {

/// Ill-formed input is replaced character by character (U+FFFD), never refused.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);
/// `text` may be null, which reads as empty.
std::string to_utf8(const wchar_t* text);

/// The system's text for a Win32 error code, without the trailing line break.
std::string describe_win32_error(unsigned long code);

}  // namespace shell::win32
