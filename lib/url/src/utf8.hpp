// UTF-8 decoding as the Encoding Standard defines it: https://encoding.spec.whatwg.org/#utf-8
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

/// UTF-8 decode without BOM (https://encoding.spec.whatwg.org/#utf-8-decode-without-bom), with the
/// code points written back as UTF-8. Well-formed sequences are kept as they are (a leading
/// EF BB BF too, since no BOM is removed); each maximal subpart of an ill-formed sequence becomes
/// one U+FFFD, as the UTF-8 decoder's error handling gives it
/// (https://encoding.spec.whatwg.org/#utf-8-decoder). Nothing is dropped or joined, so bytes on
/// either side of an ill-formed sequence never combine into a code point.
std::string utf8_decode_without_bom(std::string_view bytes);

}  // namespace url::detail
