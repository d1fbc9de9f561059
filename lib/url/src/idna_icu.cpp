#include <unicode/idna.h>
#include <unicode/normalizer2.h>
#include <unicode/uidna.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "idna.hpp"
#include "punycode.hpp"

namespace url::detail {
namespace {

// ICU's UTS #46 data is that of its Unicode version (ICU 72: Unicode 15.0), and Unicode has since
// changed the IdnaMappingTable entries of some code points that version already had (U+1E9E now
// maps to U+00DF, Georgian capitals map to their lower case, some fillers are now ignored, ...).
// UTS46_CHANGES holds those changes, generated from the current IdnaMappingTable by
// lib/url/tools/generate_uts46_delta.mjs, and is applied to the domain before ICU sees it. That is
// UTS #46 processing with the current table because each replacement is valid for ICU (ICU maps
// and normalizes the rest as before, NFC included) and no change affects a code point that either
// side counts valid, so checking a label decoded from Punycode against ICU's mapping gives the same
// answer (the generator reports any entry for which either does not hold).
// Not covered: a code point that was disallowed and is now valid (U+1806 in the current table),
// which ICU rejects whatever is done before it; and code points newer than ICU's Unicode version,
// for which ICU lacks normalization and bidi data, so no mapping done in advance could make it
// right.
enum class Uts46Action : std::uint8_t {
  map,       // replace the code point with `replacement`
  ignore,    // delete the code point
  disallow,  // fail processing
};

struct Uts46Change {
  char32_t code_point;
  Uts46Action action;
  std::string_view replacement;  // UTF-8
};

constexpr Uts46Change UTS46_CHANGES[] = {
#include "uts46_delta.inc"
};

static_assert(std::ranges::adjacent_find(UTS46_CHANGES, std::ranges::greater_equal{},
                                         &Uts46Change::code_point) == std::end(UTS46_CHANGES),
              "uts46_delta.inc must be sorted by code point without repeats");

const Uts46Change* find_change(char32_t code_point) {
  const auto* found =
      std::ranges::lower_bound(UTS46_CHANGES, code_point, {}, &Uts46Change::code_point);
  return found != std::end(UTS46_CHANGES) && found->code_point == code_point ? found : nullptr;
}

// Applies UTS46_CHANGES to the UTF-8 `domain`. Returns nullopt when it has a code point that is
// now disallowed, or a byte sequence that is not well-formed UTF-8, else the text to hand to ICU:
// `domain` itself when nothing changed, or a view of `buffer`, which then holds the changed domain.
// The host parser has already turned ill-formed sequences into U+FFFD, so the second case never
// comes from it; it fails rather than skipping the bytes, because skipping them would join what
// stands on either side.
std::optional<std::string_view> apply_uts46_changes(std::string_view domain, std::string& buffer) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
  const auto length = static_cast<std::int32_t>(domain.size());
  std::size_t copied = 0;  // the bytes of `domain` before this are in `buffer`
  bool changed = false;
  for (std::int32_t next = 0; next < length;) {
    if (bytes[next] < 0x80) {
      ++next;
      continue;
    }
    const auto start = static_cast<std::size_t>(next);
    UChar32 code_point = 0;
    U8_NEXT(bytes, next, length, code_point);
    if (code_point < 0) {
      return std::nullopt;
    }
    const Uts46Change* change = find_change(static_cast<char32_t>(code_point));
    if (change == nullptr) {
      continue;
    }
    if (change->action == Uts46Action::disallow) {
      return std::nullopt;
    }
    buffer.append(domain.substr(copied, start - copied));
    buffer.append(change->replacement);  // empty when ignored
    copied = static_cast<std::size_t>(next);
    changed = true;
  }
  if (!changed) {
    return domain;
  }
  buffer.append(domain.substr(copied));
  return std::string_view(buffer);
}

// The errors that UTS #46 records only when CheckHyphens or VerifyDnsLength is set; ICU always
// reports them, so we waive them here.
constexpr std::uint32_t WAIVED_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU's UTS #46 objects, built once and only read afterwards: ICU documents the UTS #46 instance
// as safe to use concurrently, and the normalizer is one of ICU's shared singletons. The UTS #46
// instance lives as long as the program.
struct Uts46 {
  // ICU's "uts46" normalizer: the IdnaMappingTable mapping (disallowed code points become U+FFFD,
  // ignored ones disappear) followed by NFC. ICU's own UTS #46 processing starts with it.
  const icu::Normalizer2* mapping = nullptr;
  // UTS #46 with the URL Standard's flags, for its ToUnicode (processing without Punycode).
  const icu::IDNA* processing = nullptr;
};

const Uts46* uts46() {
  static const Uts46 instance = [] {
    Uts46 objects;
    UErrorCode status = U_ZERO_ERROR;
    objects.mapping = icu::Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, status);
    objects.processing = icu::IDNA::createUTS46Instance(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                                            UIDNA_NONTRANSITIONAL_TO_ASCII |
                                                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                                        status);
    if (U_FAILURE(status)) {
      return Uts46{};
    }
    return objects;
  }();
  return instance.mapping != nullptr && instance.processing != nullptr ? &instance : nullptr;
}

bool is_ascii(const icu::UnicodeString& text) {
  for (std::int32_t index = 0; index < text.length(); ++index) {
    if (text.charAt(index) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Calls `each(label)` for every label of `domain`, empty ones included; stops at the first call
// that returns false and returns false then.
template <typename Each>
bool for_each_label(const icu::UnicodeString& domain, Each each) {
  for (std::int32_t start = 0;;) {
    const std::int32_t dot = domain.indexOf(u'.', start);
    const std::int32_t end = dot < 0 ? domain.length() : dot;
    if (!each(domain.tempSubStringBetween(start, end))) {
      return false;
    }
    if (dot < 0) {
      return true;
    }
    start = dot + 1;
  }
}

// Processing step 4 (https://www.unicode.org/reports/tr46/#Processing) for a label that starts
// with "xn--", whose sub-steps 1-3 are numbered 4.1.1-4.1.3 below: appends the label's Punycode
// decoding to `out`, or returns false when UTS #46 records an error for it. The validity criteria
// that depend on the code points themselves (combining marks, CheckJoiners, CheckBidi over the
// whole domain) are left to ICU, which sees the decoded label next; what is checked here is what
// ICU checks only for the labels it decodes itself.
bool append_decoded_label(icu::UnicodeString& out, const icu::UnicodeString& label,
                          const icu::Normalizer2& mapping) {
  std::string encoded;
  for (std::int32_t index = 4; index < label.length(); ++index) {
    const char16_t unit = label.charAt(index);
    if (unit >= 0x80) {
      return false;  // 4.1.1: a non-ASCII code point
    }
    encoded.push_back(static_cast<char>(unit));
  }
  const std::optional<std::u32string> decoded = punycode_decode(encoded);
  if (!decoded) {
    return false;  // 4.1.2
  }
  // 4.1.3: "xn--" and "xn--ascii-" decode to no code point that needs Punycode.
  if (std::all_of(decoded->begin(), decoded->end(), [](char32_t c) { return c < 0x80; })) {
    return false;
  }
  // Validity criteria: with CheckHyphens false, a label must not begin with "xn--". (ICU 72
  // predates that criterion; here it also keeps ICU from decoding the label a second time.)
  if (decoded->starts_with(U"xn--")) {
    return false;
  }
  icu::UnicodeString text;
  for (const char32_t code_point : *decoded) {
    text.append(static_cast<UChar32>(code_point));
  }
  // Validity criteria: NFC, and every code point valid (or a deviation, which nontransitional
  // processing keeps). Both hold exactly when the mapping leaves the label as it is, the test ICU
  // applies to the labels it decodes.
  UErrorCode status = U_ZERO_ERROR;
  if (!mapping.isNormalized(text, status) || U_FAILURE(status)) {
    return false;
  }
  out.append(text);
  return true;
}

}  // namespace

// UTS #46 ToASCII in the standard's own steps, so that no limit of ICU's applies: ICU's Punycode
// stops at 1,000 code points a label, where UTS #46 with VerifyDnsLength false sets none. ICU still
// does the Unicode work; Punycode, both ways, is ours (punycode.cpp).
//   1. Processing steps 1-2, map and normalize: UTS46_CHANGES, then ICU's "uts46" normalizer.
//   2. Step 3-4 for the labels that start with "xn--": decoded and checked here.
//   3. Step 4 for the other labels, and CheckBidi and CheckJoiners over the domain: ICU's
//      ToUnicode on the domain with every "xn--" label decoded, so ICU has nothing to decode.
//   4. ToASCII step 2: every label that is not ASCII becomes "xn--" and its Punycode encoding.
std::optional<std::string> unicode_to_ascii(std::string_view input) {
  const Uts46* icu_uts46 = uts46();
  if (icu_uts46 == nullptr || input.size() > INT32_MAX / 4) {
    return std::nullopt;
  }
  std::string changed;
  const std::optional<std::string_view> changed_domain = apply_uts46_changes(input, changed);
  if (!changed_domain || changed_domain->size() > INT32_MAX / 4) {
    return std::nullopt;
  }

  // 1.
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString mapped = icu_uts46->mapping->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(
          changed_domain->data(), static_cast<std::int32_t>(changed_domain->size()))),
      status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }

  // 2.
  icu::UnicodeString decoded;
  bool first = true;
  const bool all_decoded = for_each_label(mapped, [&](const icu::UnicodeString& label) {
    if (!first) {
      decoded.append(u'.');
    }
    first = false;
    if (!label.startsWith(u"xn--", 4)) {
      decoded.append(label);
      return true;
    }
    return append_decoded_label(decoded, label, *icu_uts46->mapping);
  });
  if (!all_decoded) {
    return std::nullopt;
  }

  // 3.
  icu::UnicodeString processed;
  icu::IDNAInfo info;
  icu_uts46->processing->nameToUnicode(decoded, processed, info, status);
  if (U_FAILURE(status) || (info.getErrors() & ~WAIVED_ERRORS) != 0) {
    return std::nullopt;
  }

  // 4.
  std::string output;
  output.reserve(static_cast<std::size_t>(processed.length()));
  first = true;
  const bool all_encoded = for_each_label(processed, [&](const icu::UnicodeString& label) {
    if (!first) {
      output.push_back('.');
    }
    first = false;
    if (is_ascii(label)) {
      for (std::int32_t index = 0; index < label.length(); ++index) {
        output.push_back(static_cast<char>(label.charAt(index)));
      }
      return true;
    }
    std::u32string code_points;
    code_points.reserve(static_cast<std::size_t>(label.length()));
    for (std::int32_t index = 0; index < label.length(); index = label.moveIndex32(index, 1)) {
      code_points.push_back(static_cast<char32_t>(label.char32At(index)));
    }
    const std::optional<std::string> encoded = punycode_encode(code_points);
    if (!encoded) {
      return false;
    }
    output += "xn--";
    output += *encoded;
    return true;
  });
  if (!all_encoded) {
    return std::nullopt;
  }
  return output;
}
}  // namespace url::detail
