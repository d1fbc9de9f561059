// Percent-encode sets and percent-decoding: https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

/// A set of bytes, as a lookup table: the parser's inner loops test every input byte against one.
class ByteSet {
 public:
  constexpr bool contains(unsigned char byte) const { return members_[byte]; }
  constexpr ByteSet with(std::string_view bytes) const {
    ByteSet result = *this;
    for (char c : bytes) {
      result.members_[static_cast<unsigned char>(c)] = true;
    }
    return result;
  }
  /// C0 controls, U+007F and every byte >= 0x80. The latter are the bytes of non-ASCII code
  /// points, which UTF-8 percent-encoding always encodes.
  static constexpr ByteSet c0_control() {
    ByteSet set;
    for (unsigned byte = 0; byte < 256; ++byte) {
      set.members_[byte] = byte <= 0x1F || byte >= 0x7F;
    }
    return set;
  }

 private:
  std::array<bool, 256> members_{};
};

using EncodeSet = ByteSet;

// https://url.spec.whatwg.org/#c0-control-percent-encode-set and the sets built on it.
inline constexpr EncodeSet C0_CONTROL_PERCENT_ENCODE = EncodeSet::c0_control();
inline constexpr EncodeSet FRAGMENT_PERCENT_ENCODE = C0_CONTROL_PERCENT_ENCODE.with(" \"<>`");
inline constexpr EncodeSet QUERY_PERCENT_ENCODE = C0_CONTROL_PERCENT_ENCODE.with(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_PERCENT_ENCODE = QUERY_PERCENT_ENCODE.with("'");
inline constexpr EncodeSet PATH_PERCENT_ENCODE = QUERY_PERCENT_ENCODE.with("?^`{}");
inline constexpr EncodeSet USERINFO_PERCENT_ENCODE = PATH_PERCENT_ENCODE.with("/:;=@[\\]|");

/// Appends `byte`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char byte, const EncodeSet& set) {
  if (!set.contains(byte)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', HEX[byte >> 4], HEX[byte & 15]};
  out.append(encoded, 3);
}

/// Appends every byte of `input`, percent-encoded when it is in `set`.
void append_encoded(std::string& out, std::string_view input, const EncodeSet& set);

/// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

}  // namespace url::detail
