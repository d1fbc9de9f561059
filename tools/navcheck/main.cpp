// navcheck: shows what Vantrel makes of URLs.
//
//   navcheck URL...   a report per URL for people
//   navcheck --json   JSON lines on standard input, one answer line each (see json_mode.hpp)
#include <iostream>
#include <span>
#include <string_view>

#include "inspect.hpp"
#include "json_mode.hpp"

namespace {

constexpr std::string_view USAGE =
    "usage: navcheck URL...\n"
    "       navcheck --json\n"
    "\n"
    "  URL...  print each URL's href and origin, or why it does not parse\n"
    "  --json  read {\"input\": \"...\", \"base\": null or \"...\"} lines on standard input and\n"
    "          write one JSON line of URL components (or failure or error) for each\n"
    "  --      treat the arguments that follow as URLs\n";

// Takes the arguments after the program name and returns the exit status, 2 for a usage error.
int run(std::span<char*> args) {
  if (args.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  const std::string_view first = args.front();
  if (first == "--help" || first == "-h") {
    std::cout << USAGE;
    return 0;
  }
  // JSON mode reads only standard input, so any further argument is refused rather than ignored.
  if (first == "--json") {
    if (args.size() != 1) {
      std::cerr << "navcheck: --json takes no other arguments\n" << USAGE;
      return 2;
    }
    navcheck::run_json_mode(std::cin, std::cout);
    return 0;
  }
  // After "--", arguments starting with "--" are URLs; without it, any such argument other than
  // --json and --help is an unknown option, while a single-dash argument other than -h is a URL.
  if (first == "--") {
    args = args.subspan(1);
  } else if (first.starts_with("--")) {
    std::cerr << "navcheck: unknown option " << first << "\n" << USAGE;
    return 2;
  }
  // Each argument gets a report, even one that does not parse, and the exit status stays 0.
  for (const char* arg : args) {
    const std::string_view input = arg;
    std::cout << navcheck::format_report(input, navcheck::inspect(input));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::span<char*> args(argv, static_cast<std::size_t>(argc));
  // argc can be 0, leaving no program name to skip.
  return run(args.empty() ? args : args.subspan(1));
}
