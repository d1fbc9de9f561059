// The seam to the platform's IDNA implementation. Linux uses ICU (idna_icu.cpp); another platform
// can supply its own file with the same function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

/// UTS #46 ToASCII (https://www.unicode.org/reports/tr46/#ToASCII) of a domain with the URL
/// Standard's flags: CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules
/// false, Transitional_Processing false, VerifyDnsLength false. Returns nullopt when processing
/// records an error that these flags do not waive.
/// `domain` is what the host parser's UTF-8 decode without BOM gave: well-formed UTF-8, in which
/// ill-formed input arrived as U+FFFD. An implementation fails on U+FFFD (UTS #46 disallows it)
/// and on any byte sequence that is not well-formed; it never skips or repairs one.
std::optional<std::string> unicode_to_ascii(std::string_view domain);

}  // namespace url::detail
