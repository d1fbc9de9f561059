#include "bridge_protocol.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace shell {
namespace {

using nlohmann::json;

/// Beyond 2^53 a double no longer holds every integer, so larger ids keep their double form.
constexpr double MAX_EXACT_INTEGER = 9007199254740992.0;

BridgeDecodeError decode_error(std::optional<double> id, std::string message) {
  return BridgeDecodeError{id, "The bridge message " + std::move(message)};
}

/// Integral ids go out as integers ("7", not "7.0"), as the page wrote them.
json id_to_json(std::optional<double> id) {
  if (!id) {
    return nullptr;
  }
  if (std::trunc(*id) == *id && std::fabs(*id) <= MAX_EXACT_INTEGER) {
    return static_cast<std::int64_t>(*id);
  }
  return *id;
}

/// The id of a parsed message: its top-level "id" member, when that is a finite number.
std::optional<double> parsed_id(const json& parsed) {
  if (!parsed.is_object()) {
    return std::nullopt;
  }
  const auto id = parsed.find("id");
  if (id == parsed.end() || !id->is_number() || !std::isfinite(id->get<double>())) {
    return std::nullopt;
  }
  return id->get<double>();
}

/// Builds a message's JSON value as nlohmann's own DOM parser does, but drops every value nested
/// deeper than MAX_BRIDGE_MESSAGE_DEPTH, noting that it did, and reads on to the end of the input,
/// so that an id after such a value is still read and bad JSON after it still found. Driven
/// through json::sax_parse, it spares the program the parser's callback variant, which
/// json::parse brings along whether or not it is given a callback.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(json& result) : dom_(result, /*allow_exceptions_=*/false) {}

  bool null() { return skipping() || dom_.null(); }
  bool boolean(bool value) { return skipping() || dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) {
    return skipping() || dom_.number_integer(value);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return skipping() || dom_.number_unsigned(value);
  }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return skipping() || dom_.number_float(value, text);
  }
  bool string(json::string_t& value) { return skipping() || dom_.string(value); }
  bool binary(json::binary_t& value) { return skipping() || dom_.binary(value); }
  bool key(json::string_t& value) { return skipping() || dom_.key(value); }
  bool start_object(std::size_t size) { return !open() || dom_.start_object(size); }
  bool end_object() { return !close() || dom_.end_object(); }
  bool start_array(std::size_t size) { return !open() || dom_.start_array(size); }
  bool end_array() { return !close() || dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Exception& /*error*/) {
    return false;
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool skipping() const { return skipped_level_ != 0; }
  /// A container opens; false when it is dropped.
  bool open() {
    ++depth_;
    if (!skipping() && depth_ > MAX_BRIDGE_MESSAGE_DEPTH) {
      skipped_level_ = depth_;
      too_deep_ = true;
    }
    return !skipping();
  }
  /// A container closes; false when it was dropped.
  bool close() {
    const bool built = !skipping();
    if (depth_ == skipped_level_) {
      skipped_level_ = 0;
    }
    --depth_;
    return built;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::size_t depth_ = 0;
  // The level of the dropped container being read through, or 0.
  std::size_t skipped_level_ = 0;
  bool too_deep_ = false;
};

/// `text` parsed as JSON, or a discarded value when it is not JSON.
json parse(std::string_view text, bool& too_deep) {
  json parsed;
  DepthLimitedBuilder builder(parsed);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) {
    return json(json::value_t::discarded);
  }
  too_deep = builder.too_deep();
  return parsed;
}

/// Finds the id of a message that the parser refused (see decode_bridge_request) by walking the
/// top-level object's members up to the first one named "id". Safe on any bytes: it reads no
/// further than MAX_BRIDGE_MESSAGE_BYTES, does not recurse, and matches brackets on a stack of at
/// most MAX_BRIDGE_MESSAGE_DEPTH entries, giving up where either runs out.
class IdScan {
 public:
  explicit IdScan(std::string_view message) : text_(message.substr(0, MAX_BRIDGE_MESSAGE_BYTES)) {}

  std::optional<double> run() {
    skip_whitespace();
    if (!take('{')) {
      return std::nullopt;
    }
    while (true) {
      skip_whitespace();
      const std::optional<std::string_view> key = string_token();
      skip_whitespace();
      if (!key || !take(':')) {
        return std::nullopt;
      }
      skip_whitespace();
      if (*key == "id") {
        return number_value();
      }
      if (!skip_value()) {
        return std::nullopt;
      }
      skip_whitespace();
      if (!take(',')) {
        return std::nullopt;  // the object ends, or breaks off, without an id
      }
    }
  }

 private:
  bool at_end() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }

  bool take(char expected) {
    if (at_end() || peek() != expected) {
      return false;
    }
    ++position_;
    return true;
  }

  void skip_whitespace() {
    while (!at_end() && is_whitespace(peek())) {
      ++position_;
    }
  }

  /// A string's raw bytes between its quotes, escapes left as they are.
  std::optional<std::string_view> string_token() {
    if (!take('"')) {
      return std::nullopt;
    }
    const std::size_t start = position_;
    while (!at_end()) {
      const char c = text_[position_++];
      if (c == '"') {
        return text_.substr(start, position_ - 1 - start);
      }
      if (c == '\\') {
        ++position_;  // whatever is escaped cannot end the string
      }
    }
    return std::nullopt;
  }

  /// Skips one value: a string, a container with everything in it, or a run of other bytes up to
  /// where a member could end.
  bool skip_value() {
    if (at_end()) {
      return false;
    }
    if (peek() == '"') {
      return string_token().has_value();
    }
    if (peek() != '{' && peek() != '[') {
      const std::size_t start = position_;
      while (!at_end() && !ends_scalar(peek())) {
        ++position_;
      }
      return position_ > start;
    }
    std::array<char, MAX_BRIDGE_MESSAGE_DEPTH> closers{};
    std::size_t depth = 0;
    do {
      if (at_end()) {
        return false;
      }
      const char c = peek();
      if (c == '"') {
        if (!string_token()) {
          return false;
        }
        continue;
      }
      ++position_;
      if (c == '{' || c == '[') {
        if (depth == closers.size()) {
          return false;
        }
        closers[depth++] = c == '{' ? '}' : ']';
      } else if (c == '}' || c == ']') {
        if (closers[--depth] != c) {
          return false;
        }
      }
    } while (depth > 0);
    return true;
  }

  /// The id's value: a number that ends where the member does, so that a message cut off in the
  /// middle of its id yields none. The JSON parser itself judges the number's form.
  std::optional<double> number_value() {
    const std::size_t start = position_;
    while (!at_end() && NUMBER_BYTES.find(peek()) != std::string_view::npos) {
      ++position_;
    }
    const std::string_view token = text_.substr(start, position_ - start);
    skip_whitespace();
    if (token.empty() || at_end() || (peek() != ',' && peek() != '}')) {
      return std::nullopt;
    }
    bool too_deep = false;
    const json number = parse(token, too_deep);
    if (!number.is_number() || !std::isfinite(number.get<double>())) {
      return std::nullopt;
    }
    return number.get<double>();
  }

  static constexpr std::string_view NUMBER_BYTES = "+-.0123456789Ee";

  static bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool ends_scalar(char c) { return c == ',' || c == '}' || c == ']' || is_whitespace(c); }

  std::string_view text_;
  std::size_t position_ = 0;
};

std::string dump_reply(const json& reply) {
  // ensure_ascii keeps the reply independent of how a back end converts text; replace keeps
  // invalid UTF-8 (from an error text, say) from throwing.
  return reply.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

result::Result<BridgeRequest, BridgeDecodeError> decode_bridge_request(std::string_view message) {
  if (message.size() > MAX_BRIDGE_MESSAGE_BYTES) {
    return result::Failure(
        decode_error(IdScan(message).run(),
                     "is larger than " + std::to_string(MAX_BRIDGE_MESSAGE_BYTES) + " bytes"));
  }

  // The parser itself keeps its own stack on the heap; the depth limit protects what comes after
  // it. A value nested too deep is dropped, and the parse goes on to its end.
  bool too_deep = false;
  json parsed = parse(message, too_deep);
  if (parsed.is_discarded()) {
    return result::Failure(decode_error(IdScan(message).run(), "is not valid JSON"));
  }
  // From here on the message parsed, and its id is the one the parser read.
  const std::optional<double> id = parsed_id(parsed);
  // NOTE: the parser takes a NUL byte for the end of its input and ignores what follows, though
  // JSON allows no raw NUL anywhere.
  if (message.find('\0') != std::string_view::npos) {
    return result::Failure(decode_error(id, "is not valid JSON"));
  }
  if (too_deep) {
    return result::Failure(decode_error(
        id, "is nested deeper than " + std::to_string(MAX_BRIDGE_MESSAGE_DEPTH) + " levels"));
  }
  if (!parsed.is_object()) {
    return result::Failure(decode_error(std::nullopt, "is not a JSON object"));
  }
  if (!parsed.contains("id")) {
    return result::Failure(decode_error(std::nullopt, "has no id"));
  }
  if (!id) {
    return result::Failure(decode_error(std::nullopt, "has an id that is not a finite number"));
  }
  BridgeRequest request;
  request.id = *id;

  const auto command = parsed.find("command");
  if (command == parsed.end()) {
    return result::Failure(decode_error(request.id, "has no command"));
  }
  if (!command->is_string()) {
    return result::Failure(decode_error(request.id, "has a command that is not a string"));
  }
  request.command = command->get<std::string>();
  if (request.command.empty()) {
    return result::Failure(decode_error(request.id, "has an empty command"));
  }

  const auto arguments = parsed.find("arguments");
  if (arguments != parsed.end()) {
    if (!arguments->is_object()) {
      return result::Failure(decode_error(request.id, "has arguments that are not an object"));
    }
    request.arguments = std::move(*arguments);
  }
  return request;
}

std::string encode_bridge_result(std::optional<double> id, const json& result) {
  json reply = json::object();
  reply["id"] = id_to_json(id);
  reply["result"] = result;
  return dump_reply(reply);
}

std::string encode_bridge_error(std::optional<double> id, std::string_view error) {
  json reply = json::object();
  reply["id"] = id_to_json(id);
  reply["error"] = std::string(error);
  return dump_reply(reply);
}

}  // namespace shell
