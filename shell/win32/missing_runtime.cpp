/*
 * Strips the tag runs from the stored runtime message, turning the link into plain text, and shows
 * the result in an ownerless error message box.
 */
#include "missing_runtime.hpp"

#include <windows.h>

#include "win32_text.hpp"

namespace shell::win32 {

std::string strip_markup(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  bool in_tag = false;
  for (const char character : text) {
    if (in_tag) {
      // Stays inside a tag until a '>' is seen and drops that '>' too, so "a<b>c" gives "ac".
      in_tag = character != '>';
    } else if (character == '<') {
      in_tag = true;
    } else {
      plain.push_back(character);
    }
  }
  return plain;
}

void show_missing_runtime_message() {
  const std::wstring text = to_wide(strip_markup(MISSING_RUNTIME_MESSAGE));
  MessageBoxW(nullptr, text.c_str(), L"Error", MB_ICONERROR | MB_OK);
}

}  // namespace shell::win32
