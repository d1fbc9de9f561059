// IDNA on Windows through the system's own IdnToAscii (normaliz). The system implements IDNA
// itself; its mapping tables are those of the Windows version, and it checks DNS lengths, which
// the URL Standard waives, so each label is converted on its own and labels that are already
// ASCII are only lower-cased here.
// FIXME: checking DNS lengths, IdnToAscii refuses a label longer than DNS allows (63 characters in
// its ASCII form), which UTS #46 with VerifyDnsLength false accepts; the ICU back end has no limit.
#include <windows.h>

#include <winnls.h>

#include <string>
#include <string_view>

#include "idna.hpp"

namespace url::detail {
namespace {

bool is_ascii(std::string_view text) {
  for (const char character : text) {
    if (static_cast<unsigned char>(character) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& character : lower) {
    if (character >= 'A' && character <= 'Z') {
      character = static_cast<char>(character - 'A' + 'a');
    }
  }
  return lower;
}

std::optional<std::wstring> to_utf16(std::string_view text) {
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

// One label that is not ASCII: IdnToAscii's Punycode, lower-cased.
std::optional<std::string> label_to_ascii(std::string_view label) {
  const auto wide = to_utf16(label);
  if (!wide) {
    return std::nullopt;
  }
  const int size = static_cast<int>(wide->size());
  const int length = IdnToAscii(0, wide->data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, wide->data(), size, converted.data(), length) != length) {
    return std::nullopt;
  }
  std::string ascii;
  ascii.reserve(converted.size());
  for (const wchar_t character : converted) {
    if (character >= 0x80) {
      return std::nullopt;
    }
    ascii.push_back(static_cast<char>(character));
  }
  return ascii_lower(ascii);
}

}  // namespace

std::optional<std::string> unicode_to_ascii(std::string_view domain) {
  // The host parser turned every ill-formed byte sequence into U+FFFD. UTS #46 disallows it in
  // every version of its table; it is refused here rather than left to whichever table this
  // Windows version has, so the two back ends agree.
  if (domain.find("\xEF\xBF\xBD") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string output;
  output.reserve(domain.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (is_ascii(label)) {
      output += ascii_lower(label);
    } else {
      const auto converted = label_to_ascii(label);
      if (!converted) {
        return std::nullopt;
      }
      output += *converted;
    }
    if (dot == std::string_view::npos) {
      return output;
    }
    output.push_back('.');
    start = dot + 1;
  }
}

}  // namespace url::detail
