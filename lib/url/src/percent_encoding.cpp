#include "percent_encoding.hpp"

#include "ascii.hpp"

namespace url::detail {

void append_encoded(std::string& out, std::string_view input, const EncodeSet& set) {
  // Bytes that stay as they are go in runs: appending byte by byte costs a capacity check each.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (set.contains(byte)) {
      out.append(input, run_start, i - run_start);
      append_encoded(out, byte, set);
      run_start = i + 1;
    }
  }
  out.append(input, run_start, input.size() - run_start);
}

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_hex_digit(input[i + 1]) &&
        is_hex_digit(input[i + 2])) {
      output.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      output.push_back(input[i]);
    }
  }
  return output;
}

}  // namespace url::detail
