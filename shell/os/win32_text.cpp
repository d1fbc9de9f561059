/*
 * Converts between UTF-8 and UTF-16 with the system's conversion functions, each in two passes:
 * the first only measures the output and the second writes into a string of exactly that length.
 * The error-text helper reuses the UTF-16 to UTF-8 path.
 */
#include "win32_text.hpp"

#include <windows.h>

namespace shell::win32 {

std::wstring to_wide(std::string_view text) {
  // Empty input returns at once, so the system is never called with a length of zero.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // With no output buffer, the call returns the number of UTF-16 units needed; since the length is
  // passed explicitly, no terminator is counted or written.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string to_utf8(const wchar_t* text) {
  return text != nullptr ? to_utf8(std::wstring_view(text)) : std::string();
}

std::string describe_win32_error(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Owns the system's buffer from here on, so it is freed on every return below.
  const LocalMemory<wchar_t> owner(buffer);
  if (length == 0) {
    return "unknown error";
  }
  std::wstring_view message(buffer, length);
  // System texts end in a line break ("...\r\n"); trimming it leaves only the sentence.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.remove_suffix(1);
  }
  return to_utf8(message);
}

}  // namespace shell::win32
