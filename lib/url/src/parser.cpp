// The basic URL parser, https://url.spec.whatwg.org/#concept-basic-url-parser, without state
// override and with UTF-8 as the only encoding.
//
// The parser writes the URL's serialization straight into Url::href_ and records the component
// boundaries as it goes. That works because the standard's state machine produces the components
// in the order the serializer writes them: scheme, authority, path, query, fragment. The URL
// record's path list is kept serialized ("/a/b" for the list « a, b »), which makes "shorten the
// path" a truncation at the last "/".

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "ascii.hpp"
#include "host_parser.hpp"
#include "percent_encoding.hpp"
#include "url/url.hpp"

namespace url {

namespace {

using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;
using detail::to_ascii_lower;
using result::Failure;

constexpr int END_OF_INPUT = -1;

// https://url.spec.whatwg.org/#scheme-state: the code points a scheme may hold after its first.
bool is_scheme_code_point(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
    return false;
  }
  if (text.size() == 2) {
    return true;
  }
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return to_ascii_lower(a) == b; });
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

// Removes ASCII tab and newline everywhere and C0 control or space at both ends.
std::string_view clean_input(std::string_view input, std::string& storage) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_or_space(input.back())) {
    input.remove_suffix(1);
  }
  const auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  if (input.find_first_of("\t\n\r") == std::string_view::npos) {
    return input;
  }
  storage.reserve(input.size());
  std::copy_if(input.begin(), input.end(), std::back_inserter(storage),
               [&](char c) { return !is_tab_or_newline(c); });
  return storage;
}

}  // namespace

std::string_view describe(ParseError error) {
  switch (error) {
    case ParseError::missing_scheme_non_relative_url:
      return "no scheme, and no base URL to resolve against";
    case ParseError::host_missing:
      return "the host is missing";
    case ParseError::port_out_of_range:
      return "the port is out of range";
    case ParseError::port_invalid:
      return "the port is not a number";
    case ParseError::ipv6_unclosed:
      return "an IPv6 address lacks its closing bracket";
    case ParseError::ipv6_invalid:
      return "the IPv6 address is invalid";
    case ParseError::ipv4_invalid:
      return "the host ends in a number but is not a valid IPv4 address";
    case ParseError::domain_to_ascii:
      return "the domain is not valid under IDNA";
    case ParseError::forbidden_code_point:
      return "the host contains a forbidden code point";
  }
  return "invalid URL";
}

// Holds the state of one run of the basic URL parser; see the comment at the top of this file.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  result::Result<Url, ParseError> run();
  static bool parse_simple_http(std::string_view input, Url& url);

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  int code_point_at(std::size_t index) const {
    return index < input_.size() ? static_cast<unsigned char>(input_[index]) : END_OF_INPUT;
  }
  std::string_view remaining_after(std::size_t index) const {
    return index + 1 < input_.size() ? input_.substr(index + 1) : std::string_view();
  }
  bool is_slash(int c) const { return c == '/' || (url_.special_ && c == '\\'); }
  bool ends_authority(int c) const {
    return c == END_OF_INPUT || is_slash(c) || c == '?' || c == '#';
  }
  // The first index at or after `from` where the authority ends: "/", "?", "#", "\\" in a special
  // URL, or the end of input.
  std::size_t find_authority_end(std::size_t from) const {
    static constexpr auto SPECIAL_ENDS = detail::ByteSet().with("/?#\\");
    static constexpr auto ENDS = detail::ByteSet().with("/?#");
    const detail::ByteSet& ends = url_.special_ ? SPECIAL_ENDS : ENDS;
    const char* const data = input_.data();
    const std::size_t size = input_.size();
    while (from < size && !ends.contains(static_cast<unsigned char>(data[from]))) {
      ++from;
    }
    return from;
  }
  std::string& out() { return url_.href_; }

  // The scheme is out()[0, scheme_end); a URL without a host keeps every authority offset there.
  void finish_scheme(std::size_t scheme_end) {
    url_.scheme_end_ = scheme_end;
    out().push_back(':');
    url_.special_ = is_special_scheme(url_.scheme());
    const std::size_t after = scheme_end + 1;
    url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ = after;
    url_.host_start_ = url_.host_end_ = url_.authority_end_ = after;
  }
  void begin_authority() {
    out().resize(url_.scheme_end_ + 1);
    out() += "//";
    const std::size_t start = out().size();
    url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ = start;
    url_.host_start_ = url_.host_end_ = url_.authority_end_ = start;
  }
  void set_empty_file_host() {
    begin_authority();
    url_.host_kind_ = HostKind::empty;
  }
  void finish_host(const detail::ParsedHost& host) {
    url_.host_kind_ = host.kind;
    url_.ipv4_ = host.ipv4;
    url_.ipv6_ = host.ipv6;
    url_.host_end_ = url_.authority_end_ = out().size();
  }

  // The base's scheme and authority; the caller has made sure the schemes are equal, so the base's
  // offsets hold for the new URL too.
  void copy_base_authority() {
    const Url& base = *base_;
    out().assign(base.href_, 0, base.authority_end_);
    url_.scheme_end_ = base.scheme_end_;
    url_.special_ = base.special_;
    url_.username_start_ = base.username_start_;
    url_.username_end_ = base.username_end_;
    url_.password_start_ = base.password_start_;
    url_.password_end_ = base.password_end_;
    url_.host_start_ = base.host_start_;
    url_.host_end_ = base.host_end_;
    url_.authority_end_ = base.authority_end_;
    url_.port_ = base.port_;
    url_.host_kind_ = base.host_kind_;
    url_.ipv4_ = base.ipv4_;
    url_.ipv6_ = base.ipv6_;
  }
  void copy_base_path() { out() += base_->pathname(); }
  void copy_base_query() {
    if (base_->query_start_ != Url::NONE) {
      url_.query_start_ = out().size();
      out() += base_->view(base_->query_start_, base_->query_end());
    }
  }
  void start_query() {
    url_.query_start_ = out().size();
    out().push_back('?');
  }
  void start_fragment() {
    url_.fragment_start_ = out().size();
    out().push_back('#');
  }

  std::string_view path() const { return std::string_view(url_.href_).substr(url_.authority_end_); }
  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    const std::string_view current = path();
    if (current.empty()) {
      return;
    }
    const std::size_t last_slash = current.rfind('/');
    if (url_.scheme() == "file" && last_slash == 0 &&
        is_normalized_windows_drive_letter(current.substr(1))) {
      return;
    }
    out().resize(url_.authority_end_ + last_slash);
  }
  // The first segment of a base's path, or an empty view when the path is empty.
  static std::string_view first_segment(const Url& url) {
    const std::string_view path = url.pathname();
    if (path.empty()) {
      return path;
    }
    return path.substr(1, path.find('/', 1) - 1);
  }

  bool parse_authority(std::size_t& pointer);
  result::Status<ParseError> parse_host_and_port(std::size_t& pointer, State& state);
  result::Status<ParseError> parse_port(std::size_t& pointer);
  result::Status<ParseError> parse_file_host(std::size_t& pointer, State& state);
  void parse_path(std::size_t& pointer, State& state);
  void finish();

  std::string_view input_;
  const Url* base_;
  Url url_;
};

// Authority state: finds the last "@" before the end of the authority, splits the user info at its
// first ":" and percent-encodes both halves. This is the standard's buffer-and-rewind loop in one
// pass: every "@" before the last one ends up in the user info, encoded as "%40" either way.
// Returns false for "user@" with nothing after the "@".
bool Parser::parse_authority(std::size_t& pointer) {
  const std::size_t end = find_authority_end(pointer);
  const std::string_view authority = input_.substr(pointer, end - pointer);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return true;
  }
  const std::string_view userinfo = authority.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  detail::append_encoded(out(), userinfo.substr(0, colon), detail::USERINFO_PERCENT_ENCODE);
  url_.username_end_ = out().size();
  url_.password_start_ = url_.password_end_ = url_.username_end_;
  if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
    out().push_back(':');
    url_.password_start_ = out().size();
    detail::append_encoded(out(), userinfo.substr(colon + 1), detail::USERINFO_PERCENT_ENCODE);
    url_.password_end_ = out().size();
  }
  if (url_.has_credentials()) {
    out().push_back('@');
  }
  pointer += at + 1;
  url_.host_start_ = url_.host_end_ = url_.authority_end_ = out().size();
  return at + 1 < authority.size();
}

// Host state: https://url.spec.whatwg.org/#host-state
result::Status<ParseError> Parser::parse_host_and_port(std::size_t& pointer, State& state) {
  // The host ends where the authority does, or at a ":" outside brackets.
  const std::size_t authority_end = find_authority_end(pointer);
  std::size_t end = pointer;
  bool inside_brackets = false;
  for (; end < authority_end; ++end) {
    const char c = input_[end];
    if (c == ':' && !inside_brackets) {
      break;
    }
    if (c == '[') {
      inside_brackets = true;
    } else if (c == ']') {
      inside_brackets = false;
    }
  }
  const std::string_view buffer = input_.substr(pointer, end - pointer);
  const bool has_port = code_point_at(end) == ':';
  if (buffer.empty() && (has_port || url_.special_)) {
    return Failure{ParseError::host_missing};
  }
  const auto host = detail::parse_host(buffer, !url_.special_, out());
  if (!host) {
    return Failure{host.error()};
  }
  finish_host(*host);
  pointer = has_port ? end + 1 : end;
  state = has_port ? State::port : State::path_start;
  return {};
}

// Port state: https://url.spec.whatwg.org/#port-state
result::Status<ParseError> Parser::parse_port(std::size_t& pointer) {
  std::uint32_t port = 0;
  std::size_t end = pointer;
  for (; is_ascii_digit(static_cast<char>(code_point_at(end))); ++end) {
    port =
        std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(input_[end] - '0'), 0x10000);
  }
  if (!ends_authority(code_point_at(end))) {
    return Failure{ParseError::port_invalid};
  }
  if (end > pointer) {
    if (port > 0xFFFF) {
      return Failure{ParseError::port_out_of_range};
    }
    if (default_port(url_.scheme()) != port) {
      url_.port_ = static_cast<std::uint16_t>(port);
      out().push_back(':');
      out() += std::to_string(port);
    }
  }
  url_.authority_end_ = out().size();
  pointer = end;
  return {};
}

// File host state: https://url.spec.whatwg.org/#file-host-state
result::Status<ParseError> Parser::parse_file_host(std::size_t& pointer, State& state) {
  const std::size_t end = find_authority_end(pointer);
  const std::string_view buffer = input_.substr(pointer, end - pointer);
  set_empty_file_host();
  if (is_windows_drive_letter(buffer)) {
    // The drive letter is not a host: the path state reads it again as the first segment.
    state = State::path;
    return {};
  }
  state = State::path_start;
  pointer = end;
  if (buffer.empty()) {
    return {};
  }
  const auto host = detail::parse_host(buffer, false, out());
  if (!host) {
    return Failure{host.error()};
  }
  if (url_.view(url_.host_start_, out().size()) == "localhost") {
    out().resize(url_.host_start_);
    finish_host(detail::ParsedHost{HostKind::empty, 0, {}});
    return {};
  }
  finish_host(*host);
  return {};
}

// Path state: https://url.spec.whatwg.org/#path-state. Each segment is written as "/" followed by
// its percent-encoded code points; a dot segment is taken back out when it ends.
void Parser::parse_path(std::size_t& pointer, State& state) {
  const std::size_t segment_start = out().size();
  out().push_back('/');
  // The segment ends at the end of input, "/", "?", "#", or "\\" in a special URL; the path
  // percent-encode set includes "?" and "#", so one table finds both the bytes to encode and the
  // ends (besides the slashes).
  static constexpr auto STOP = detail::PATH_PERCENT_ENCODE.with("/\\");
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  std::size_t index = pointer;
  std::size_t run_start = index;
  int c = END_OF_INPUT;
  for (; index < size; ++index) {
    const auto byte = static_cast<unsigned char>(data[index]);
    if (!STOP.contains(byte)) {
      continue;
    }
    if (byte == '/' || byte == '?' || byte == '#' || (byte == '\\' && url_.special_)) {
      c = byte;
      break;
    }
    out().append(data + run_start, index - run_start);
    detail::append_encoded(out(), byte, detail::PATH_PERCENT_ENCODE);
    run_start = index + 1;
  }
  out().append(data + run_start, index - run_start);
  pointer = index;
  const std::string_view segment = std::string_view(out()).substr(segment_start + 1);
  if (is_double_dot_segment(segment)) {
    out().resize(segment_start);
    shorten_path();
    if (!is_slash(c)) {
      out().push_back('/');
    }
  } else if (is_single_dot_segment(segment)) {
    out().resize(segment_start);
    if (!is_slash(c)) {
      out().push_back('/');
    }
  } else if (is_windows_drive_letter(segment) && segment_start == url_.authority_end_ &&
             url_.scheme() == "file") {
    out()[segment_start + 2] = ':';
  }
  if (c == '?') {
    start_query();
    state = State::query;
  } else if (c == '#') {
    start_fragment();
    state = State::fragment;
  }
}

// https://url.spec.whatwg.org/#url-serializing step 3's "/." and the offsets that depend on it.
void Parser::finish() {
  url_.path_start_ = url_.authority_end_;
  if (url_.host_kind_ == HostKind::none && !url_.opaque_path_ && path().starts_with("//")) {
    out().insert(url_.path_start_, "/.");
    url_.path_start_ += 2;
    if (url_.query_start_ != Url::NONE) {
      url_.query_start_ += 2;
    }
    if (url_.fragment_start_ != Url::NONE) {
      url_.fragment_start_ += 2;
    }
  }
}

// The loop follows the standard's pointer rule: `continue` re-runs the state machine on the same
// code point ("decrease pointer by 1"); leaving the switch with `break` moves on to the next one.
result::Result<Url, ParseError> Parser::run() {
  std::string cleaned;
  input_ = clean_input(input_, cleaned);
  out().reserve(input_.size() + (base_ != nullptr ? base_->href_.size() : 0) + 2);

  State state = State::scheme_start;
  std::size_t pointer = 0;
  for (;;) {
    const int c = code_point_at(pointer);
    switch (state) {
      case State::scheme_start:
        if (c != END_OF_INPUT && is_ascii_alpha(static_cast<char>(c))) {
          // The scheme state's appending, in one run up to the first code point that cannot be
          // part of a scheme; the scheme state then decides on that code point.
          std::size_t end = pointer + 1;
          while (end < input_.size() && is_scheme_code_point(input_[end])) {
            ++end;
          }
          out().resize(end - pointer);
          std::transform(input_.begin() + static_cast<std::ptrdiff_t>(pointer),
                         input_.begin() + static_cast<std::ptrdiff_t>(end), out().begin(),
                         to_ascii_lower);
          pointer = end;
          state = State::scheme;
          continue;
        }
        state = State::no_scheme;
        continue;

      case State::scheme:
        if (c == ':') {
          finish_scheme(out().size());
          if (url_.scheme() == "file") {
            state = State::file;
          } else if (url_.special_ && base_ != nullptr && base_->scheme() == url_.scheme()) {
            state = State::special_relative_or_authority;
          } else if (url_.special_) {
            state = State::special_authority_slashes;
          } else if (remaining_after(pointer).starts_with('/')) {
            state = State::path_or_authority;
            ++pointer;
          } else {
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
          break;
        }
        // Not a scheme after all: start over.
        out().clear();
        state = State::no_scheme;
        pointer = 0;
        continue;

      case State::no_scheme:
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return Failure{ParseError::missing_scheme_non_relative_url};
        }
        if (base_->opaque_path_) {
          // Scheme, path and query of the base, and a new fragment.
          copy_base_authority();
          url_.opaque_path_ = true;
          out() += base_->pathname();
          copy_base_query();
          start_fragment();
          state = State::fragment;
          break;
        }
        state = base_->scheme() == "file" ? State::file : State::relative;
        continue;

      case State::special_relative_or_authority:
        if (c == '/' && remaining_after(pointer).starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++pointer;
          break;
        }
        state = State::relative;
        continue;

      case State::path_or_authority:
        if (c == '/') {
          begin_authority();
          state = State::authority;
          break;
        }
        state = State::path;
        continue;

      case State::relative:
        out().assign(base_->href_, 0, base_->scheme_end_);
        finish_scheme(base_->scheme_end_);
        if (is_slash(c)) {
          state = State::relative_slash;
          break;
        }
        copy_base_authority();
        copy_base_path();
        if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          copy_base_query();
          start_fragment();
          state = State::fragment;
        } else if (c != END_OF_INPUT) {
          shorten_path();
          state = State::path;
          continue;
        } else {
          copy_base_query();
        }
        break;

      case State::relative_slash:
        if (url_.special_ && is_slash(c)) {
          state = State::special_authority_ignore_slashes;
          break;
        }
        if (c == '/') {
          begin_authority();
          state = State::authority;
          break;
        }
        copy_base_authority();
        state = State::path;
        continue;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_after(pointer).starts_with('/')) {
          ++pointer;
          break;
        }
        continue;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          begin_authority();
          state = State::authority;
          continue;
        }
        break;

      case State::authority:
        if (!parse_authority(pointer)) {
          return Failure{ParseError::host_missing};
        }
        state = State::host;
        continue;

      case State::host:
        if (auto status = parse_host_and_port(pointer, state); !status) {
          return Failure{status.error()};
        }
        continue;

      case State::port:
        if (auto status = parse_port(pointer); !status) {
          return Failure{status.error()};
        }
        state = State::path_start;
        continue;

      case State::file:
        out().assign("file");
        finish_scheme(4);
        if (c == '/' || c == '\\') {
          state = State::file_slash;
          break;
        }
        if (base_ != nullptr && base_->scheme() == "file") {
          copy_base_authority();
          copy_base_path();
          if (c == '?') {
            start_query();
            state = State::query;
          } else if (c == '#') {
            copy_base_query();
            start_fragment();
            state = State::fragment;
          } else if (c != END_OF_INPUT) {
            if (!starts_with_windows_drive_letter(input_.substr(pointer))) {
              shorten_path();
            } else {
              out().resize(url_.authority_end_);
            }
            state = State::path;
            continue;
          } else {
            copy_base_query();
          }
          break;
        }
        set_empty_file_host();
        state = State::path;
        continue;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
          break;
        }
        if (base_ != nullptr && base_->scheme() == "file") {
          copy_base_authority();
          const std::string_view drive = first_segment(*base_);
          if (!starts_with_windows_drive_letter(input_.substr(pointer)) &&
              is_normalized_windows_drive_letter(drive)) {
            out().push_back('/');
            out() += drive;
          }
        } else {
          set_empty_file_host();
        }
        state = State::path;
        continue;

      case State::file_host:
        if (auto status = parse_file_host(pointer, state); !status) {
          return Failure{status.error()};
        }
        continue;

      case State::path_start:
        if (url_.special_) {
          state = State::path;
          if (c != '/' && c != '\\') {
            continue;
          }
        } else if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c != END_OF_INPUT) {
          state = State::path;
          if (c != '/') {
            continue;
          }
        }
        break;

      case State::path:
        parse_path(pointer, state);
        break;

      case State::opaque_path:
        if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c == ' ') {
          const int next = code_point_at(pointer + 1);
          out() += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != END_OF_INPUT) {
          detail::append_encoded(out(), static_cast<unsigned char>(c),
                                 detail::C0_CONTROL_PERCENT_ENCODE);
        }
        break;

      case State::query: {
        const auto& encode_set =
            url_.special_ ? detail::SPECIAL_QUERY_PERCENT_ENCODE : detail::QUERY_PERCENT_ENCODE;
        const std::size_t end = std::min(input_.find('#', pointer), input_.size());
        detail::append_encoded(out(), input_.substr(pointer, end - pointer), encode_set);
        pointer = end;
        if (code_point_at(pointer) == '#') {
          start_fragment();
          state = State::fragment;
        }
        break;
      }

      case State::fragment:
        detail::append_encoded(out(), input_.substr(std::min(pointer, input_.size())),
                               detail::FRAGMENT_PERCENT_ENCODE);
        pointer = input_.size();
        break;
    }
    if (pointer >= input_.size()) {
      break;
    }
    ++pointer;
  }
  finish();
  return std::move(url_);
}

// OPTIMIZATION: most URLs a browser navigates to are absolute http(s) URLs that the full parser
// would copy unchanged apart from lower-casing the scheme and host: no user info, a plain ASCII
// domain that does not end in a number, no default or odd port, no dot segments, and no byte that
// needs percent-encoding. This one pass recognises them and builds the Url directly; anything
// else, or any doubt, is left to the state machine, whose result for these inputs is the same (a
// test compares both over the benchmark lists and the WPT inputs).
namespace {

// For the shortcut below: each host byte's lower-case form, or 0 for a byte the shortcut leaves
// to the host parser.
constexpr std::array<char, 256> SIMPLE_HOST_LOWER = [] {
  std::array<char, 256> table{};
  for (char c = 'a'; c <= 'z'; ++c) {
    table[static_cast<unsigned char>(c)] = c;
    table[static_cast<unsigned char>(c - 'a' + 'A')] = c;
  }
  for (const char c : std::string_view("0123456789-.")) {
    table[static_cast<unsigned char>(c)] = c;
  }
  return table;
}();

// For the shortcut below: what a path byte means. Anything to encode, and "\\", is left to the
// state machine.
enum class PathByte : std::uint8_t { plain, slash, query, fragment, other };
constexpr std::array<PathByte, 256> SIMPLE_PATH_BYTES = [] {
  std::array<PathByte, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool encoded = detail::PATH_PERCENT_ENCODE.contains(static_cast<unsigned char>(byte));
    table[byte] = encoded || byte == '\\' ? PathByte::other : PathByte::plain;
  }
  table['/'] = PathByte::slash;
  table['?'] = PathByte::query;
  table['#'] = PathByte::fragment;
  return table;
}();

}  // namespace

bool Parser::parse_simple_http(std::string_view input, Url& url) {
  const char* const in = input.data();
  const std::size_t size = input.size();
  std::size_t scheme_length = 0;
  if (size >= 8 && (in[0] | 0x20) == 'h' && (in[1] | 0x20) == 't' && (in[2] | 0x20) == 't' &&
      (in[3] | 0x20) == 'p') {
    if (in[4] == ':') {
      scheme_length = 4;
    } else if ((in[4] | 0x20) == 's' && in[5] == ':') {
      scheme_length = 5;
    }
  }
  if (scheme_length == 0 || in[scheme_length + 1] != '/' || in[scheme_length + 2] != '/') {
    return false;
  }

  // Scheme and host are written lower-cased as they are read; the rest is checked, then copied.
  std::string& href = url.href_;
  href.resize(size + 1);  // room for a "/" when the path is empty
  char* const out = href.data();
  std::memcpy(out, scheme_length == 4 ? "http://" : "https://", scheme_length + 3);
  const std::size_t host_start = scheme_length + 3;
  std::size_t index = host_start;
  for (; index < size; ++index) {
    const char lower = SIMPLE_HOST_LOWER[static_cast<unsigned char>(in[index])];
    if (lower == 0) {
      break;
    }
    out[index] = lower;
  }
  const std::size_t host_end = index;
  // A domain whose last label starts with a digit may be an IPv4 address: leave it to the host
  // parser, like an empty label anywhere at the end.
  const std::string_view host(out + host_start, host_end - host_start);
  const std::string_view without_dot = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
  const std::string_view last_label = without_dot.substr(without_dot.rfind('.') + 1);
  if (last_label.empty() || is_ascii_digit(last_label.front())) {
    return false;
  }

  std::optional<std::uint16_t> port;
  if (index < size && in[index] == ':') {
    const std::size_t digits_start = ++index;
    std::uint32_t value = 0;
    while (index < size && is_ascii_digit(in[index]) && value <= 0xFFFF) {
      value = value * 10 + static_cast<std::uint32_t>(in[index++] - '0');
    }
    if (index == digits_start || in[digits_start] == '0' || value > 0xFFFF ||
        value == (scheme_length == 4 ? 80U : 443U)) {
      return false;
    }
    port = static_cast<std::uint16_t>(value);
  }
  const std::size_t authority_end = index;
  if (index < size && in[index] != '/' && in[index] != '?' && in[index] != '#') {
    return false;  // user info, a forbidden or percent-encoded host byte, and the like
  }

  // The path: no byte to encode, and no segment that starts with "." or "%", which covers every
  // dot segment, %2e forms included.
  const bool has_path = index < size && in[index] == '/';
  for (; index < size; ++index) {
    const PathByte kind = SIMPLE_PATH_BYTES[static_cast<unsigned char>(in[index])];
    if (kind == PathByte::plain) {
      continue;
    }
    if (kind == PathByte::slash) {
      if (index + 1 < size && (in[index + 1] == '.' || in[index + 1] == '%')) {
        return false;
      }
      continue;
    }
    if (kind == PathByte::other) {
      return false;
    }
    break;  // the query or the fragment starts
  }
  std::size_t query_start = Url::NONE;
  if (index < size && in[index] == '?') {
    query_start = index;
    for (++index; index < size && in[index] != '#'; ++index) {
      if (detail::SPECIAL_QUERY_PERCENT_ENCODE.contains(static_cast<unsigned char>(in[index]))) {
        return false;
      }
    }
  }
  std::size_t fragment_start = Url::NONE;
  if (index < size) {
    fragment_start = index;
    for (++index; index < size; ++index) {
      if (detail::FRAGMENT_PERCENT_ENCODE.contains(static_cast<unsigned char>(in[index]))) {
        return false;
      }
    }
  }

  // Accepted. Copy what follows the host; "http://host" gets the path "/".
  const std::size_t inserted = has_path ? 0 : 1;
  std::memcpy(out + host_end, in + host_end, authority_end - host_end);
  if (!has_path) {
    out[authority_end] = '/';
  }
  std::memcpy(out + authority_end + inserted, in + authority_end, size - authority_end);
  href.resize(size + inserted);

  const auto shifted = [&](std::size_t offset) {
    return offset == Url::NONE ? offset : offset + inserted;
  };
  url.scheme_end_ = scheme_length;
  url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = host_start;
  url.host_start_ = host_start;
  url.host_end_ = host_end;
  url.authority_end_ = url.path_start_ = authority_end;
  url.query_start_ = shifted(query_start);
  url.fragment_start_ = shifted(fragment_start);
  url.port_ = port;
  url.host_kind_ = HostKind::domain;
  url.special_ = true;
  return true;
}

result::Result<Url, ParseError> parse(std::string_view input, const Url* base) {
  if (Url url; Parser::parse_simple_http(input, url)) {
    return url;
  }
  return Parser(input, base).run();
}

result::Result<Url, ParseError> detail::parse_without_shortcut(std::string_view input,
                                                               const Url* base) {
  return Parser(input, base).run();
}

}  // namespace url
