// How the fuzzers show an input in a failure report.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// The bytes with quotes, backslashes and anything but printable ASCII shown as \xNN.
inline std::string escaped(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

}  // namespace fuzz
