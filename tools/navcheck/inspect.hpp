// What navcheck tells a person about one URL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navcheck {

/// One labelled line of the report, such as {"href", "https://example.com/"}.
struct Field {
  std::string_view label;
  std::string value;
};

/// The report on one command-line URL, in display order. Every line that the human form shows
/// comes from here, so a new line (such as a navigation decision) is added in this one place.
std::vector<Field> inspect(std::string_view input);

/// The human form: the input on its own line, then one indented, aligned line per field.
std::string format_report(std::string_view input, const std::vector<Field>& fields);

}  // namespace navcheck
