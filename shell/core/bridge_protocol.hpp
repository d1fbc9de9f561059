// The page bridge's wire form, shared by every back end. A page sends one JSON object per call:
//   {"id": <number>, "command": "<name>", "arguments": {...}}
// and receives exactly one reply:
//   {"id": <number>, "result": <any JSON>}   or   {"id": <number>, "error": "<text>"}
// Extension commands are named "<extension>:<command>"; the shell's own use the prefix "shell:".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result/result.hpp"

namespace shell {

// The bridge's two limits. bridge.js holds a copy of each, so that it refuses a call the native
// side would refuse before sending it: change them together.

/// Messages larger than this, in bytes of UTF-8, are refused unparsed.
inline constexpr std::size_t MAX_BRIDGE_MESSAGE_BYTES = 1024 * 1024;
/// Messages nested deeper than this are refused: copying or printing JSON recurses once per level,
/// so a page must not choose the depth. The request object itself is level 1.
inline constexpr std::size_t MAX_BRIDGE_MESSAGE_DEPTH = 128;

struct BridgeRequest {
  double id = 0;
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();
};

/// A message that is not a valid request: the reason, and the id when one could be read.
struct BridgeDecodeError {
  std::optional<double> id;
  std::string message;
};

/// Reads one request. Never throws: every message that is not a valid request, whatever its
/// bytes, comes back as a BridgeDecodeError, which carries the request's id whenever one can be
/// read, so that the page's call still gets its answer:
///   - from a message that parses as JSON, the top-level object's "id" member when it is a number
///     (the last one, should there be several), whatever else is wrong with the message;
///   - from one that does not parse or is too large to be parsed, the first member of the
///     top-level object named "id", written without escapes, when its value is a whole JSON
///     number. The members before it are skipped without being checked, so a page's own
///     malformed text may yield an id it did not mean; bridge.js always writes the id first.
[[nodiscard]] result::Result<BridgeRequest, BridgeDecodeError> decode_bridge_request(
    std::string_view message);

/// The reply text for a call that succeeded or failed. `id` is null in the reply when absent (the
/// request's id could not be read). The text is always valid JSON in ASCII: everything else is
/// escaped, and bytes that are not UTF-8 become U+FFFD.
std::string encode_bridge_result(std::optional<double> id, const nlohmann::json& result);
std::string encode_bridge_error(std::optional<double> id, std::string_view error);

}  // namespace shell
