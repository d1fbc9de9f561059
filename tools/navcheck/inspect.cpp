/*
 * Builds the human report on one URL: inspect parses the text and asks the guard for a decision,
 * returning labelled fields in display order, and format_report aligns them under the input,
 * escaping control characters through printable.
 */
#include "inspect.hpp"

#include <algorithm>
#include <cstddef>

#include "decision.hpp"
#include "url/url.hpp"

namespace navcheck {

std::vector<Field> inspect(std::string_view input) {
  auto parsed = url::parse(input);
  // A failed parse never reaches the guard; its report is the parse error plus a fixed refusal.
  if (!parsed) {
    return {{"does not parse", std::string(url::describe(parsed.error()))},
            {"decision", "refuse (a target that does not parse is never let through)"}};
  }
  const vantrel::GuardDecision decision = guard_decision(*parsed);
  return {{"href", parsed->href()},
          {"origin", parsed->origin().serialize()},
          {"decision", std::string(vantrel::to_string(decision)) + " (" +
                           std::string(explain(decision)) + ")"}};
}

namespace {

// Arguments can hold control characters; show them escaped so that each report stays on its lines.
std::string printable(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes become \xHH, so a tab (0x09) shows as \x09; bytes from 0x80 up pass unchanged,
    // keeping UTF-8 intact.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string format_report(std::string_view input, const std::vector<Field>& fields) {
  std::size_t width = 0;
  for (const Field& field : fields) {
    width = std::max(width, field.label.size());
  }
  std::string out = printable(input) + '\n';
  for (const Field& field : fields) {
    out += "  ";
    out += field.label;
    out += ':';
    // One space past the longest label: with href, origin and decision the width is 8, so "href:"
    // gets 5 spaces and every value starts in one column.
    out.append(width - field.label.size() + 1, ' ');
    out += printable(field.value);
    out += '\n';
  }
  return out;
}

}  // namespace navcheck
