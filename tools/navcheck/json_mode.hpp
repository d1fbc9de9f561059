// navcheck --json: one JSON object per input line, answered by one JSON line.
//
// In:  {"input": "<url>", "base": null}  or  {"input": "<url>", "base": "<url>"}
// Out: {"href": ..., "origin": ..., "protocol": ..., "username": ..., "password": ..., "host": ...,
//       "hostname": ..., "port": ..., "pathname": ..., "search": ..., "hash": ...,
//       "decision": ...}
//      with the URL API getters' values (https://url.spec.whatwg.org/#api), the serialized
//      origin and the navigation guard's decision ("allow", "refuse" or "refuse+open"); or
//      {"failure": true} when the input or the base does not parse; or
//      {"error": "<short reason>"} when the line is not such an object.
// Other tools read this format: keep the keys, their order and the separators as they are.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace navcheck {

/// The answer line (without its newline) for one input line.
std::string answer_json_line(std::string_view line);

/// Answers every line of `in` on `out`, in order, flushing after each so that a reader driving
/// the tool through pipes gets each answer before it sends the next line.
void run_json_mode(std::istream& in, std::ostream& out);

}  // namespace navcheck
