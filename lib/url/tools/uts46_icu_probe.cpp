// Reports how the ICU it is linked with treats code points under UTS #46, for
// generate_uts46_delta.mjs. ICU's UTS #46 processing maps a string with its "uts46" Normalizer2
// (the IdnaMappingTable mapping followed by NFC; disallowed code points become U+FFFD, ignored
// ones disappear), so that normalizer gives ICU's status and mapping of each code point.
//
//   uts46_icu_probe dump       one line per code point assigned in ICU's Unicode version,
//                              surrogates excepted: "CP;V", "CP;I", "CP;D" or "CP;M;CP CP ..."
//                              (valid, ignored, disallowed, mapped), hexadecimal
//   uts46_icu_probe normalize  reads lines of hexadecimal code points separated by spaces and
//                              writes each line's "uts46" normalization in the same form
//
// The first output line is "icu ICU_VERSION unicode UNICODE_VERSION".

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string hex_code_points(const icu::UnicodeString& text) {
  std::string out;
  for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ",
                  static_cast<unsigned>(text.char32At(i)));
    out += buffer;
  }
  return out;
}

int dump(const icu::Normalizer2& uts46) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || u_charType(c) == U_UNASSIGNED) {
      continue;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(c);
    const icu::UnicodeString output = uts46.normalize(input, status);
    if (U_FAILURE(status)) {
      std::cerr << "normalize failed for " << std::hex << c << "\n";
      return 1;
    }
    std::cout << hex_code_points(input);
    // ICU marks a label with U+FFFD disallowed, so U+FFFD itself is disallowed too.
    if (output.indexOf(static_cast<char16_t>(0xFFFD)) >= 0) {
      std::cout << ";D\n";
    } else if (output == input) {
      std::cout << ";V\n";
    } else if (output.isEmpty()) {
      std::cout << ";I\n";
    } else {
      std::cout << ";M;" << hex_code_points(output) << "\n";
    }
  }
  return 0;
}

int normalize_lines(const icu::Normalizer2& uts46) {
  std::string line;
  while (std::getline(std::cin, line)) {
    icu::UnicodeString input;
    std::istringstream fields(line);
    unsigned long code_point = 0;
    while (fields >> std::hex >> code_point) {
      input.append(static_cast<UChar32>(code_point));
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString output = uts46.normalize(input, status);
    if (U_FAILURE(status)) {
      std::cerr << "normalize failed for " << line << "\n";
      return 1;
    }
    std::cout << hex_code_points(output) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode != "dump" && mode != "normalize") {
    std::cerr << "usage: uts46_icu_probe dump|normalize\n";
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* uts46 =
      icu::Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, status);
  if (U_FAILURE(status) || uts46 == nullptr) {
    std::cerr << "cannot load ICU's uts46 normalizer: " << u_errorName(status) << "\n";
    return 1;
  }
  UVersionInfo icu_version;
  UVersionInfo unicode_version;
  u_getVersion(icu_version);
  u_getUnicodeVersion(unicode_version);
  char icu_text[U_MAX_VERSION_STRING_LENGTH];
  char unicode_text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(icu_version, icu_text);
  u_versionToString(unicode_version, unicode_text);
  std::cout << "icu " << icu_text << " unicode " << unicode_text << "\n";
  return mode == "dump" ? dump(*uts46) : normalize_lines(*uts46);
}
