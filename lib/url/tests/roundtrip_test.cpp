// Serialization is a fixed point: for every input that parses, parsing its href again gives the
// same href and the same origin. The URL Standard's serializer is designed for this (it writes
// "/." before a host-less path that starts with "//", for example), so a counterexample is a bug.
//
// Each source is one test, and every counterexample in it is reported, not only the first.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "wpt_data.hpp"

namespace {

// An input to check, with the base it is parsed against (if any).
struct Sample {
  std::string input;
  std::optional<std::string> base;
};

std::vector<Sample> urltestdata_samples() {
  std::vector<Sample> samples;
  for (const nlohmann::json& entry : url_test::load_json(url_test::wpt_path("urltestdata.json"))) {
    if (!entry.is_object()) {
      continue;
    }
    if (entry.at("base").is_string()) {
      const std::string base = entry.at("base").get<std::string>();
      samples.push_back(Sample{base, std::nullopt});
      samples.push_back(Sample{entry.at("input").get<std::string>(), base});
    } else {
      samples.push_back(Sample{entry.at("input").get<std::string>(), std::nullopt});
    }
  }
  return samples;
}

std::vector<Sample> host_file_samples(std::string_view file_name) {
  std::vector<Sample> samples;
  for (const url_test::HostCase& host_case : url_test::load_host_cases(file_name)) {
    samples.push_back(Sample{"https://" + host_case.input + "/x", std::nullopt});
  }
  return samples;
}

std::vector<Sample> line_file_samples(std::string_view file_name) {
  const std::filesystem::path path = std::filesystem::path(VANTREL_BENCH_DATA_DIR) / file_name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path.string());
  }
  std::vector<Sample> samples;
  std::string line;
  while (std::getline(file, line)) {
    if (samples.empty() && line.starts_with("\xEF\xBB\xBF")) {
      line.erase(0, 3);  // a UTF-8 byte order mark is not part of the first URL
    }
    samples.push_back(Sample{line, std::nullopt});
  }
  return samples;
}

struct Source {
  const char* name;
  std::vector<Sample> (*load)();
  std::size_t expected_samples;  // guards against a source that silently shrank
};

void PrintTo(const Source& source, std::ostream* out) {
  *out << source.name;
}

const Source SOURCES[] = {
    {"urltestdata", urltestdata_samples, 891 + 336},
    {"toascii", [] { return host_file_samples("toascii.json"); }, 87},
    {"IdnaTestV2", [] { return host_file_samples("IdnaTestV2.json"); }, 2671},
    {"IdnaTestV2_removed", [] { return host_file_samples("IdnaTestV2-removed.json"); }, 20},
    {"kasztp", [] { return line_file_samples("kasztp.txt"); }, 48010},
    {"url_mix_100k", [] { return line_file_samples("url_mix_100k.txt"); }, 100000},
};

// What went wrong with one sample, or nullopt when its href is a fixed point.
std::optional<std::string> roundtrip_problem(const url::Url& first) {
  const auto second = url_test::parse_exact(first.href());
  if (!second) {
    return "href fails to parse again (" + std::string(url::describe(second.error())) + ")";
  }
  std::string problem;
  if (second->href() != first.href()) {
    problem += "href becomes \"" + url_test::escaped(second->href()) + "\"";
  }
  const url::Origin first_origin = first.origin();
  const url::Origin second_origin = second->origin();
  if (second_origin.serialize() != first_origin.serialize()) {
    problem += (problem.empty() ? "" : "; ") + std::string("origin ") + first_origin.serialize() +
               " becomes " + second_origin.serialize();
  } else if (!first_origin.is_opaque() && !(first_origin == second_origin)) {
    // Two parses never share an opaque origin, so only tuple origins can be compared.
    problem += (problem.empty() ? "" : "; ") + std::string("tuple origin ") +
               first_origin.serialize() + " is not the same origin after reparsing";
  }
  if (problem.empty()) {
    return std::nullopt;
  }
  return problem;
}

class Roundtrip : public testing::TestWithParam<Source> {};

TEST_P(Roundtrip, HrefIsAFixedPoint) {
  constexpr std::size_t MAX_PRINTED = 40;
  const std::vector<Sample> samples = GetParam().load();
  EXPECT_EQ(samples.size(), GetParam().expected_samples);

  std::size_t parsed_count = 0;
  std::vector<std::string> counterexamples;
  for (const Sample& sample : samples) {
    std::optional<url::Url> base;
    if (sample.base) {
      auto parsed_base = url_test::parse_exact(*sample.base);
      if (!parsed_base) {
        continue;  // the base is a sample of its own; its failure is reported elsewhere
      }
      base = std::move(parsed_base).value();
    }
    const auto first = url_test::parse_exact(sample.input, base ? &*base : nullptr);
    if (!first) {
      continue;
    }
    ++parsed_count;
    if (const auto problem = roundtrip_problem(*first)) {
      counterexamples.push_back(
          "input \"" + url_test::escaped(sample.input) + "\"" +
          (sample.base ? " base \"" + url_test::escaped(*sample.base) + "\"" : std::string()) +
          " -> \"" + url_test::escaped(first->href()) + "\": " + *problem);
    }
  }

  RecordProperty("parsed_inputs", std::to_string(parsed_count));
  std::string report;
  for (std::size_t i = 0; i < counterexamples.size() && i < MAX_PRINTED; ++i) {
    report += "\n  " + counterexamples[i];
  }
  if (counterexamples.size() > MAX_PRINTED) {
    report += "\n  ... and " + std::to_string(counterexamples.size() - MAX_PRINTED) + " more";
  }
  EXPECT_TRUE(counterexamples.empty()) << counterexamples.size() << " of " << parsed_count
                                       << " parsed inputs do not round-trip:" << report;
}

INSTANTIATE_TEST_SUITE_P(Sources, Roundtrip, testing::ValuesIn(SOURCES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Every component a Url exposes, in one string, to compare two parses of the same input.
std::string components(const url::Url& url) {
  const auto host = url.parsed_host();
  return url.href() + " | " + std::string(url.protocol()) + " | " + std::string(url.username()) +
         " | " + std::string(url.password()) + " | " + std::string(url.host()) + " | " +
         std::string(url.hostname()) + " | " + std::string(url.port()) + " | " +
         std::string(url.pathname()) + " | " + std::string(url.search()) + " | " +
         std::string(url.hash()) + " | host kind " + (host ? std::to_string(host->index()) : "-") +
         " | port " + (url.port_number() ? std::to_string(*url.port_number()) : "-") + " | " +
         url.origin().serialize();
}

// parse() takes a shortcut for plain http(s) URLs; it must agree with the state machine on every
// input, including the ones it hands over.
class ShortcutAgreement : public testing::TestWithParam<Source> {};

TEST_P(ShortcutAgreement, SameResultAsTheStateMachine) {
  std::vector<std::string> disagreements;
  for (const Sample& sample : GetParam().load()) {
    std::optional<url::Url> base;
    if (sample.base) {
      auto parsed_base = url::parse(*sample.base);
      if (!parsed_base) {
        continue;
      }
      base = std::move(parsed_base).value();
    }
    const auto with_shortcut = url::parse(sample.input, base ? &*base : nullptr);
    const auto without = url::detail::parse_without_shortcut(sample.input, base ? &*base : nullptr);
    const std::string a = with_shortcut ? components(*with_shortcut) : "failure";
    const std::string b = without ? components(*without) : "failure";
    if (a != b) {
      // Appended piece by piece: GCC 12 takes `"literal" + std::string&&` for an overlapping
      // copy at -O2 (a -Wrestrict false positive).
      std::string disagreement = "\"";
      disagreement.append(url_test::escaped(sample.input)).append("\": ").append(a);
      disagreement.append(" vs ").append(b);
      disagreements.push_back(std::move(disagreement));
    }
  }
  std::string report;
  for (std::size_t i = 0; i < disagreements.size() && i < 20; ++i) {
    report += "\n  " + disagreements[i];
  }
  EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagreements:" << report;
}

INSTANTIATE_TEST_SUITE_P(Sources, ShortcutAgreement, testing::ValuesIn(SOURCES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
