// The seam to the platform's IDNA implementation. Linux uses ICU (idna_icu.cpp); another platform
// can supply its own file with the same function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

/// UTS #46 ToASCII (https://www.unicode.org/reports/tr46/#ToASCII) of a UTF-8 domain with the URL
/// Standard's flags: CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules
/// false, Transitional_Processing false, VerifyDnsLength false. Returns nullopt when processing
/// records an error that these flags do not waive.
std::optional<std::string> unicode_to_ascii(std::string_view domain);

}  // namespace url::detail
