/*
 * Percent-encodes, byte by byte, what a handler's command line could split on or misread, and
 * copies every other byte unchanged, bytes of 0x80 and above included.
 */
#include "handoff_escape.hpp"

#include <cstdint>

namespace shell::opener {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool must_escape(std::uint8_t byte) {
  switch (byte) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case 0x7F:
      return true;
    default:
      return byte < 0x20;
  }
}

}  // namespace

std::string escape_for_default_handler(std::string_view target) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(target[i]);
    // A '%' is stray unless two hex digits follow it: "%41" stays as it is, while "%zz" becomes
    // "%25zz", and so does a "%4" at the very end.
    const bool stray_percent =
        byte == '%' &&
        !(i + 2 < target.size() && is_hex_digit(target[i + 1]) && is_hex_digit(target[i + 2]));
    if (must_escape(byte) || stray_percent) {
      escaped.push_back('%');
      // Upper-case hex of the byte's two halves: a space (0x20) becomes "%20" and a '%' becomes
      // "%25".
      escaped.push_back(HEX[byte >> 4]);
      escaped.push_back(HEX[byte & 0x0F]);
    } else {
      escaped.push_back(target[i]);
    }
  }
  return escaped;
}

}  // namespace shell::opener
