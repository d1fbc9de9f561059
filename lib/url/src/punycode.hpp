// Punycode, RFC 3492 (https://www.rfc-editor.org/rfc/rfc3492): the encoding of UTS #46 ToASCII's
// non-ASCII labels, and the decoding of the "xn--" labels its processing step reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

/// The Punycode encoding of a label (RFC 3492 section 6.3), without the "xn--" prefix, in lower
/// case. nullopt on overflow, the encoding's only failure.
std::optional<std::string> punycode_encode(std::u32string_view label);

/// The Punycode decoding of the part of a label after "xn--" (RFC 3492 section 6.2). nullopt when
/// a byte before the last "-" is not ASCII, a digit is invalid or missing, a value overflows, or a
/// decoded value is not a Unicode scalar value.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace url::detail
