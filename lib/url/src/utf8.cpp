#include "utf8.hpp"

#include <cstddef>

namespace url::detail {

std::string utf8_decode_without_bom(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
  std::string output;
  output.reserve(bytes.size());
  // The UTF-8 decoder's state. The code point itself is not needed: a sequence that completes is
  // well-formed and is copied from `bytes`, from `sequence_start` on.
  std::size_t bytes_needed = 0;
  std::size_t bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;
  std::size_t sequence_start = 0;
  for (std::size_t index = 0; index < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (bytes_needed == 0) {
      sequence_start = index++;
      if (byte <= 0x7F) {
        output.push_back(static_cast<char>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // E0 would start an overlong form below A0, ED a surrogate from A0 on.
        lower_boundary = byte == 0xE0 ? 0xA0 : 0x80;
        upper_boundary = byte == 0xED ? 0x9F : 0xBF;
        bytes_needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // F0 would start an overlong form below 90, F4 a code point above U+10FFFF from 90 on.
        lower_boundary = byte == 0xF0 ? 0x90 : 0x80;
        upper_boundary = byte == 0xF4 ? 0x8F : 0xBF;
        bytes_needed = 3;
      } else {
        output += REPLACEMENT;  // 80-C1 and F5-FF never start a sequence
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The sequence so far is one maximal subpart: one U+FFFD, and this byte is read again as
      // the start of what follows ("prepend byte to stream" in the standard).
      bytes_needed = bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      output += REPLACEMENT;
      continue;
    }
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    ++index;
    if (++bytes_seen == bytes_needed) {
      output.append(bytes, sequence_start, index - sequence_start);
      bytes_needed = bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) {
    output += REPLACEMENT;  // a sequence cut off by the end of input
  }
  return output;
}

}  // namespace url::detail
