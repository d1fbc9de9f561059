#include "bridge_protocol.hpp"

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

std::string dump_reply(const json& reply) {
  // ensure_ascii keeps the reply independent of how a back end converts text; replace keeps
  // invalid UTF-8 (from an error text, say) from throwing.
  return reply.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

result::Result<BridgeRequest, BridgeDecodeError> decode_bridge_request(std::string_view message) {
  if (message.size() > MAX_BRIDGE_MESSAGE_BYTES) {
    return result::Failure(decode_error(
        std::nullopt, "is larger than " + std::to_string(MAX_BRIDGE_MESSAGE_BYTES) + " bytes"));
  }

  // The parser itself keeps its own stack on the heap; the depth limit protects what comes after
  // it. A value refused by the callback is dropped, and the parse goes on to its end.
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t event,
                                                          json& /*parsed*/) {
    const bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= MAX_BRIDGE_MESSAGE_DEPTH) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json parsed = json::parse(message.begin(), message.end(), limit_depth,
                            /*allow_exceptions=*/false);
  // NOTE: the parser takes a NUL byte for the end of its input and ignores what follows, though
  // JSON allows no raw NUL anywhere.
  if (parsed.is_discarded() || message.find('\0') != std::string_view::npos) {
    return result::Failure(decode_error(std::nullopt, "is not valid JSON"));
  }
  if (too_deep) {
    return result::Failure(decode_error(
        std::nullopt,
        "is nested deeper than " + std::to_string(MAX_BRIDGE_MESSAGE_DEPTH) + " levels"));
  }
  if (!parsed.is_object()) {
    return result::Failure(decode_error(std::nullopt, "is not a JSON object"));
  }

  const auto id = parsed.find("id");
  if (id == parsed.end()) {
    return result::Failure(decode_error(std::nullopt, "has no id"));
  }
  if (!id->is_number() || !std::isfinite(id->get<double>())) {
    return result::Failure(decode_error(std::nullopt, "has an id that is not a finite number"));
  }
  BridgeRequest request;
  request.id = id->get<double>();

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
