/*
 * Loads the WPT URL data for the conformance tests and checks host cases against url::parse.
 * load_host_cases reads a file through load_json, which rewrites lone surrogate escapes before
 * nlohmann parses the text, and turns each object entry into a HostCase. host_case_mismatch parses
 * each case from an exact-size buffer and compares its getters. escaped and name_fragment turn
 * arbitrary bytes into readable failure text and gtest names. escaped relies on decode_utf8_at to
 * tell code points from stray bytes.
 */
#include "wpt_data.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace url_test {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of the "\uXXXX" escape at text[at], or nullopt when there is none.
std::optional<std::uint16_t> unicode_escape_at(std::string_view text, std::size_t at) {
  // Needs six bytes: a backslash, 'u' and four hex digits, so an escape cut off by the end of the
  // text yields nullopt.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
    return std::nullopt;
  }
  std::uint16_t value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!is_hex(text[i])) {
      return std::nullopt;
    }
    const char c = text[i];
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

bool is_high_surrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  std::size_t i = 0;
  while (i < json_text.size()) {
    // A backslash that is the last byte is copied as a plain byte.
    if (json_text[i] != '\\' || i + 1 == json_text.size()) {
      out += json_text[i++];
      continue;
    }
    const std::optional<std::uint16_t> unit = unicode_escape_at(json_text, i);
    if (!unit) {
      // Any other escape, "\\" included, is copied whole so its second character is not rescanned.
      out.append(json_text.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const std::optional<std::uint16_t> next = unicode_escape_at(json_text, i + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(json_text.substr(i, 12));
        i += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      out += "\\uFFFD";
    } else {
      out.append(json_text.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

nlohmann::json load_json(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk, so the escape scan sees the file's exact
  // text.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path.string());
  }
  std::ostringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

std::filesystem::path wpt_path(std::string_view file_name) {
  return std::filesystem::path(VANTREL_URL_WPT_DIR) / file_name;
}

result::Result<url::Url, url::ParseError> parse_exact(std::string_view input,
                                                      const url::Url* base) {
  // The buffer is left uninitialised, but std::copy writes every byte; an empty input gives a
  // zero-length array.
  const auto buffer = std::make_unique_for_overwrite<char[]>(input.size());
  std::copy(input.begin(), input.end(), buffer.get());
  return url::parse(std::string_view(buffer.get(), input.size()), base);
}

void PrintTo(const HostCase& host_case, std::ostream* out) {
  *out << host_case.file << "[" << host_case.index << "] input \"" << escaped(host_case.input)
       << "\" output ";
  if (host_case.output) {
    *out << "\"" << escaped(*host_case.output) << "\"";
  } else {
    *out << "null (failure)";
  }
  if (!host_case.comment.empty()) {
    *out << " (" << host_case.comment << ")";
  }
}

std::vector<HostCase> load_host_cases(std::string_view file_name) {
  const nlohmann::json data = load_json(wpt_path(file_name));
  std::vector<HostCase> cases;
  // The index counts every array element, skipped ones too, so a case's index stays its position
  // in the file.
  for (std::size_t index = 0; index < data.size(); ++index) {
    const nlohmann::json& entry = data[index];
    if (!entry.is_object()) {
      continue;
    }
    // at() throws when "input" or "output" is missing, while a missing comment becomes an empty
    // string.
    HostCase host_case{.file = std::string(file_name),
                       .index = index,
                       .input = entry.at("input").get<std::string>(),
                       .output = std::nullopt,
                       .comment = entry.value("comment", "")};
    if (!entry.at("output").is_null()) {
      // get<std::string> throws when output is neither null nor a string.
      host_case.output = entry.at("output").get<std::string>();
    }
    cases.push_back(std::move(host_case));
  }
  return cases;
}

std::optional<std::string> host_case_mismatch(const HostCase& host_case) {
  const auto parsed = parse_exact("https://" + host_case.input + "/x");
  if (!host_case.output) {
    if (parsed) {
      return "parsed with host \"" + escaped(parsed->host()) + "\", expected failure";
    }
    return std::nullopt;
  }
  const std::string& output = *host_case.output;
  if (!parsed) {
    return "failed (" + std::string(url::describe(parsed.error())) + "), expected host \"" +
           escaped(output) + "\"";
  }
  std::string mismatch;
  // expect appends every differing getter, joined by "; ", so one message reports all of them.
  const auto expect = [&](std::string_view getter, std::string_view got, std::string_view want) {
    if (got != want) {
      mismatch += (mismatch.empty() ? "" : "; ") + std::string(getter) + " is \"" + escaped(got) +
                  "\", expected \"" + escaped(want) + "\"";
    }
  };
  expect("host", parsed->host(), output);
  expect("hostname", parsed->hostname(), output);
  expect("pathname", parsed->pathname(), "/x");
  expect("href", parsed->href(), "https://" + output + "/x");
  if (mismatch.empty()) {
    return std::nullopt;
  }
  return mismatch;
}

std::string host_case_name(const HostCase& host_case) {
  // For index 3 and input "a.b", the name is "row3_a_b". Inputs whose fragment is empty or just
  // "_" give "row3", and the index keeps names unique.
  std::string name = "row" + std::to_string(host_case.index);
  const std::string text = name_fragment(host_case.input);
  if (!text.empty() && text != "_") {
    name += "_" + text;
  }
  return name;
}

std::string name_fragment(std::string_view text, std::size_t max_length) {
  std::string out;
  for (const char c : text) {
    // Length is checked before each append, so the result never exceeds max_length.
    if (out.size() >= max_length) {
      break;
    }
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  return out;
}

std::optional<DecodedCodePoint> decode_utf8_at(std::string_view text, std::size_t at) {
  // Reads text[at] unchecked, so callers must pass at < text.size().
  const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte_at(at);
  if (lead < 0x80) {
    return DecodedCodePoint{lead, 1};
  }
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above only values past
  // U+10FFFF. Together with the continuation bytes 0x80..0xBF, these get length 0.
  const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
  if (length == 0 || at + length > text.size()) {
    return std::nullopt;
  }
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4. For C3 A9,
  // (0x03 << 6) | 0x29 gives U+00E9.
  char32_t code_point = lead & (0x7Fu >> length);
  for (std::size_t k = at + 1; k < at + length; ++k) {
    // Each continuation byte must have the form 10xxxxxx.
    if ((byte_at(k) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code_point = (code_point << 6) | (byte_at(k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // E0 80 80 decodes to 0, below 0x800, and ED A0 80 decodes to 0xD800, so both are rejected.
  if (code_point < smallest || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return DecodedCodePoint{code_point, length};
}

std::string escaped(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<DecodedCodePoint> decoded = decode_utf8_at(text, i);
    // A backslash falls through to the \x form ("\x5C"), so every backslash in the output starts
    // an escape.
    if (decoded && decoded->value >= 0x20 && decoded->value < 0x7F && decoded->value != '\\') {
      out += static_cast<char>(decoded->value);
    } else if (decoded && decoded->value >= 0x80) {
      std::ostringstream escape;
      escape << "\\u{" << std::uppercase << std::hex << static_cast<std::uint32_t>(decoded->value)
             << "}";
      out += escape.str();
    } else {
      // Covers control bytes, DEL, the backslash and bytes that are not UTF-8: a newline becomes
      // "\x0A" and a stray 0xFF becomes "\xFF".
      const auto byte = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
    // An undecodable byte advances the scan by one, so decoding resumes at the very next byte.
    i += decoded ? decoded->length : 1;
  }
  return out;
}

}  // namespace url_test
