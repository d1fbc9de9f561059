// Loading the Web Platform Tests URL data (tests/wpt/*.json) for the conformance tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace url_test {

/// Replaces every "\uXXXX" escape of a lone UTF-16 surrogate in JSON text by "\uFFFD".
///
/// WPT feeds these strings to `new URL()`, which converts its argument to a USVString first: a
/// lone surrogate becomes U+FFFD (https://webidl.spec.whatwg.org/#idl-USVString). nlohmann::json
/// instead rejects the whole file on such an escape, so the conversion happens on the text before
/// it is parsed. Surrogate pairs are kept, and "\\u" (an escaped backslash, then "u") is no escape.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

/// Reads a JSON file, applying replace_lone_surrogate_escapes. Throws on a missing or malformed
/// file, so a broken data path fails loudly rather than running no cases.
nlohmann::json load_json(const std::filesystem::path& path);

/// The path of a file in the vendored WPT folder.
std::filesystem::path wpt_path(std::string_view file_name);

/// Parses `input` from a heap buffer of exactly its size, so that AddressSanitizer reports any
/// read past the end (a std::string would have its terminating NUL and spare capacity there).
result::Result<url::Url, url::ParseError> parse_exact(std::string_view input,
                                                      const url::Url* base = nullptr);

/// A case of the host files (toascii.json, IdnaTestV2*.json): `output` is nullopt for failure.
struct HostCase {
  std::string file;
  std::size_t index = 0;  // position in the file's top-level array, comments included
  std::string input;
  std::optional<std::string> output;
  std::string comment;
};

/// How gtest shows a host case: file, index, escaped input and expected output.
void PrintTo(const HostCase& host_case, std::ostream* out);

/// The object entries of a host file, in order; the comment strings are skipped.
std::vector<HostCase> load_host_cases(std::string_view file_name);

/// Runs a host case as WPT's toascii and IdnaTestV2 tests do: parse "https://" + input + "/x";
/// with an output, host and hostname must equal it, pathname must be "/x" and href
/// "https://" + output + "/x"; without one, parsing must fail. Returns what differed, or
/// nullopt when the case passes.
std::optional<std::string> host_case_mismatch(const HostCase& host_case);

/// The name a parameterized host case runs under: "row<index>_<input as a name fragment>".
std::string host_case_name(const HostCase& host_case);

/// A test-name fragment from arbitrary text: ASCII letters and digits kept, every other run of
/// bytes turned into one "_", cut to `max_length`. gtest allows only [A-Za-z0-9_] in names.
std::string name_fragment(std::string_view text, std::size_t max_length = 40);

/// A code point decoded from UTF-8 and the number of bytes it took.
struct DecodedCodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

/// The code point whose UTF-8 form starts at text[at], or nullopt when the bytes there are not
/// well-formed UTF-8.
std::optional<DecodedCodePoint> decode_utf8_at(std::string_view text, std::size_t at);

/// Text with its control and non-ASCII bytes shown as escapes (\u{X} for a non-ASCII code point,
/// \xNN for a control or a byte that is not UTF-8), for failure messages that stay readable
/// whatever the input holds.
std::string escaped(std::string_view text);

}  // namespace url_test
