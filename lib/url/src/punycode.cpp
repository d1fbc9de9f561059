// RFC 3492's algorithms, with one change of method and none of result: the sample code scans the
// whole label once per distinct code point when encoding and shifts the output on every insertion
// when decoding, both quadratic in the label's length. UTS #46 with VerifyDnsLength false, as the
// URL Standard calls it, sets no length limit (ICU's 1,000 code points are its own), so a host of a
// few megabytes must not take minutes. Here both directions count positions with a Fenwick tree
// instead, in O(n log n).
#include "punycode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace url::detail {
namespace {

// RFC 3492 section 5, "Parameter values for Punycode".
constexpr std::uint64_t BASE = 36;
constexpr std::uint64_t TMIN = 1;
constexpr std::uint64_t TMAX = 26;
constexpr std::uint64_t SKEW = 38;
constexpr std::uint64_t DAMP = 700;
constexpr std::uint64_t INITIAL_BIAS = 72;
constexpr std::uint64_t INITIAL_N = 0x80;
constexpr char DELIMITER = '-';

// RFC 3492 leaves the integers' width to the implementation, which must fail where a value would
// exceed it (section 6.4). ICU and Node's URL parser both stop at 2^31 - 1; so do we, so that a
// label which overflows for them overflows here too. Arithmetic is done in 64 bits and compared.
constexpr std::uint64_t MAXINT = 0x7FFFFFFF;

// Section 6.1.
std::uint64_t adapt(std::uint64_t delta, std::uint64_t numpoints, bool firsttime) {
  delta = firsttime ? delta / DAMP : delta / 2;
  delta += delta / numpoints;
  std::uint64_t k = 0;
  while (delta > ((BASE - TMIN) * TMAX) / 2) {
    delta /= BASE - TMIN;
    k += BASE;
  }
  return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

// The threshold t of section 6.2 and 6.3 for the digit at position k.
std::uint64_t threshold(std::uint64_t k, std::uint64_t bias) {
  if (k <= bias) {
    return TMIN;
  }
  return k >= bias + TMAX ? TMAX : k - bias;
}

char encode_digit(std::uint64_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// The value of a basic code point as a digit, or BASE when it is none.
std::uint64_t decode_digit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint64_t>(c - '0') + 26;
  }
  if (c >= 'a' && c <= 'z') {
    return static_cast<std::uint64_t>(c - 'a');
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<std::uint64_t>(c - 'A');
  }
  return BASE;
}

// A Fenwick tree over the positions 0 .. size - 1, each counted 0 or 1.
class PositionCounts {
 public:
  explicit PositionCounts(std::size_t size, bool all_counted) : tree_(size + 1, 0) {
    if (all_counted) {
      for (std::size_t node = 1; node <= size; ++node) {
        tree_[node] = static_cast<std::uint32_t>(node & (~node + 1));  // node's lowest set bit
      }
    }
  }
  void add(std::size_t position, std::int32_t change) {
    for (std::size_t node = position + 1; node < tree_.size(); node += node & (~node + 1)) {
      tree_[node] = static_cast<std::uint32_t>(static_cast<std::int64_t>(tree_[node]) + change);
    }
  }
  // The number of counted positions below `end`.
  std::uint64_t count_below(std::size_t end) const {
    std::uint64_t sum = 0;
    for (std::size_t node = end; node > 0; node -= node & (~node + 1)) {
      sum += tree_[node];
    }
    return sum;
  }
  // The position of the counted position with `rank` counted positions before it; the caller
  // makes sure there are more than `rank`.
  std::size_t find(std::uint64_t rank) const {
    std::size_t node = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) {
      step *= 2;
    }
    for (; step > 0; step /= 2) {
      if (node + step < tree_.size() && tree_[node + step] <= rank) {
        node += step;
        rank -= tree_[node];
      }
    }
    return node;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

// Section 6.3's inner loop: `q` as a generalized variable-length integer.
void append_number(std::string& output, std::uint64_t q, std::uint64_t bias) {
  for (std::uint64_t k = BASE;; k += BASE) {
    const std::uint64_t t = threshold(k, bias);
    if (q < t) {
      break;
    }
    output.push_back(encode_digit(t + (q - t) % (BASE - t)));
    q = (q - t) / (BASE - t);
  }
  output.push_back(encode_digit(q));
}

}  // namespace

// Section 6.3. The sample code makes one pass over the label per code point value m, counting in
// delta each position whose code point is below m and emitting delta at each position that holds
// m. Here the positions holding each value are known from one sort, and the count of smaller code
// points between two of them is a query of a tree in which every smaller code point is counted.
std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string output;
  PositionCounts below_n(label.size(), false);
  std::vector<std::pair<char32_t, std::size_t>> extended;  // (code point, position)
  for (std::size_t position = 0; position < label.size(); ++position) {
    if (label[position] < INITIAL_N) {
      output.push_back(static_cast<char>(label[position]));
      below_n.add(position, 1);
    } else {
      extended.emplace_back(label[position], position);
    }
  }
  const std::uint64_t basic_count = output.size();
  if (basic_count > 0) {
    output.push_back(DELIMITER);
  }
  std::sort(extended.begin(), extended.end());

  std::uint64_t n = INITIAL_N;
  std::uint64_t delta = 0;
  std::uint64_t bias = INITIAL_BIAS;
  std::uint64_t handled = basic_count;  // h
  for (std::size_t first = 0; first < extended.size();) {
    const std::uint64_t m = extended[first].first;
    std::size_t last = first;
    while (last < extended.size() && extended[last].first == m) {
      ++last;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    std::size_t scanned = 0;  // the pass has counted the positions before this one
    for (std::size_t index = first; index < last; ++index) {
      const std::size_t position = extended[index].second;
      delta += below_n.count_below(position) - below_n.count_below(scanned);
      if (delta > MAXINT) {
        return std::nullopt;
      }
      append_number(output, delta, bias);
      bias = adapt(delta, handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
      scanned = position + 1;
    }
    delta += below_n.count_below(label.size()) - below_n.count_below(scanned) + 1;
    if (delta > MAXINT) {
      return std::nullopt;
    }
    for (std::size_t index = first; index < last; ++index) {
      below_n.add(extended[index].second, 1);
    }
    ++n;
    first = last;
  }
  return output;
}

// Section 6.2. The sample code inserts each decoded code point into the output as it goes. Here
// the insertions are recorded, and then placed from the last one back: when the later ones are
// taken out, an insertion at index i lands on the (i + 1)th free position of the final output.
// The basic code points fill the positions left over, in order.
std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  const std::size_t last_delimiter = encoded.rfind(DELIMITER);
  const std::size_t basic_count = last_delimiter == std::string_view::npos ? 0 : last_delimiter;
  for (std::size_t index = 0; index < basic_count; ++index) {
    if (static_cast<unsigned char>(encoded[index]) >= INITIAL_N) {
      return std::nullopt;
    }
  }
  struct Insertion {
    char32_t code_point;
    std::uint64_t index;
  };
  std::vector<Insertion> insertions;
  std::uint64_t n = INITIAL_N;
  std::uint64_t i = 0;
  std::uint64_t bias = INITIAL_BIAS;
  // As in the sample code, decoding starts after the last delimiter only when some basic code
  // point precedes it: a lone leading "-" is read as a digit, and fails.
  for (std::size_t in = basic_count > 0 ? basic_count + 1 : 0; in < encoded.size();) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint64_t k = BASE;; k += BASE) {
      if (in >= encoded.size()) {
        return std::nullopt;
      }
      const std::uint64_t digit = decode_digit(encoded[in++]);
      if (digit >= BASE) {
        return std::nullopt;
      }
      i += digit * w;
      if (i > MAXINT) {
        return std::nullopt;
      }
      const std::uint64_t t = threshold(k, bias);
      if (digit < t) {
        break;
      }
      w *= BASE - t;
      if (w > MAXINT) {
        return std::nullopt;
      }
    }
    const std::uint64_t length = basic_count + insertions.size() + 1;  // out + 1
    bias = adapt(i - old_i, length, old_i == 0);
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
      return std::nullopt;  // beyond Unicode, or a surrogate: no code point to decode to
    }
    insertions.push_back(Insertion{static_cast<char32_t>(n), i});
    ++i;
  }

  std::u32string output(basic_count + insertions.size(), U'\0');
  PositionCounts free_positions(output.size(), true);
  for (auto insertion = insertions.rbegin(); insertion != insertions.rend(); ++insertion) {
    const std::size_t position = free_positions.find(insertion->index);
    output[position] = insertion->code_point;
    free_positions.add(position, -1);
  }
  std::size_t next_basic = 0;
  for (char32_t& code_point : output) {
    if (code_point == U'\0') {  // inserted code points are at least U+0080
      code_point = static_cast<unsigned char>(encoded[next_basic++]);
    }
  }
  return output;
}

}  // namespace url::detail
