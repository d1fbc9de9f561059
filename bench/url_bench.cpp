// Parse + href over the URL lists in bench/data, in nanoseconds per URL.
//
//   url_bench [--data-dir=DIR] [Google Benchmark flags]
//
// Each list is loaded once, before timing. bench/node_url.js measures Node's URL on the same lists.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace {

constexpr std::string_view LISTS[] = {"kasztp.txt", "url_mix_100k.txt"};
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// One URL per line, bytes as they are (white space is part of the input) once a leading UTF-8 byte
// order mark is removed. Returns an empty list when the file cannot be read.
std::vector<std::string> load_lines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  std::string text = std::move(contents).str();
  if (std::string_view(text).starts_with(UTF8_BOM)) {
    text.erase(0, UTF8_BOM.size());
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void parse_and_href(benchmark::State& state, const std::vector<std::string>& lines) {
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& line : lines) {
      auto parsed = url::parse(line);
      if (parsed) {
        benchmark::DoNotOptimize(parsed->href().data());
      } else {
        ++failures;
      }
    }
  }
  // Inverting the rate gives seconds per URL, printed with an SI prefix ("time/URL=52.1ns").
  state.counters["time/URL"] = benchmark::Counter(
      static_cast<double>(lines.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(lines.size()) + " URLs, " + std::to_string(failures) +
                 " do not parse");
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir = VANTREL_BENCH_DATA_DIR;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--data-dir=")) {
      data_dir = arg.substr(std::string_view("--data-dir=").size());
    } else {
      args.push_back(argv[i]);
    }
  }
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());
  if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) {
    return 2;
  }

  // The lists live as long as main, past every benchmark run that refers to them.
  std::vector<std::vector<std::string>> lists;
  lists.reserve(std::size(LISTS));
  for (const std::string_view name : LISTS) {
    const std::string path = data_dir + "/" + std::string(name);
    lists.push_back(load_lines(path));
    if (lists.back().empty()) {
      std::cerr << "url_bench: cannot read " << path << "\n";
      return 1;
    }
    // CPU time, as node_url.js measures, so that the two figures compare even while other work
    // shares the machine (wall-clock time then counts the waiting too).
    benchmark::RegisterBenchmark(("parse_href/" + std::string(name)).c_str(), parse_and_href,
                                 std::cref(lists.back()))
        ->MeasureProcessCPUTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
