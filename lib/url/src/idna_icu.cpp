#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "idna.hpp"

namespace url::detail {
namespace {

// ICU's UTS #46 data is that of its Unicode version (ICU 72: Unicode 15.0), and Unicode has since
// changed the IdnaMappingTable entries of some code points that version already had (U+1E9E now
// maps to U+00DF, Georgian capitals map to their lower case, some fillers are now ignored, ...).
// UTS46_CHANGES holds those changes, generated from the current IdnaMappingTable by
// lib/url/tools/generate_uts46_delta.mjs, and is applied to the domain before ICU sees it. That is
// UTS #46 processing with the current table because each replacement is valid for ICU (ICU maps
// and normalizes the rest as before, NFC included) and no change affects a code point that either
// side counts valid, so ICU's check of labels decoded from Punycode gives the same answer (the
// generator reports any entry for which either does not hold).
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
// now disallowed, else the text to hand to ICU: `domain` itself when nothing changed, or a view of
// `buffer`, which then holds the changed domain. Ill-formed UTF-8 is left for ICU to reject.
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
      continue;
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

const UIDNA* uts46() {
  // Built once and never changed afterwards; ICU documents a UIDNA as safe to share between
  // threads.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &status);
  }();
  return instance;
}

}  // namespace

std::optional<std::string> unicode_to_ascii(std::string_view input) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || input.size() > INT32_MAX / 4) {
    return std::nullopt;
  }
  std::string changed;
  const std::optional<std::string_view> mapped = apply_uts46_changes(input, changed);
  if (!mapped || mapped->size() > INT32_MAX / 4) {
    return std::nullopt;
  }
  const std::string_view domain = *mapped;
  std::string output(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<std::int32_t>(domain.size()), output.data(),
        static_cast<std::int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      output.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~WAIVED_ERRORS) != 0) {
      return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::nullopt;
}
}  // namespace url::detail
