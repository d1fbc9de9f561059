// Fatal reports, each in a child process since the report ends the process.
#include "shell/fatal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "child_process.hpp"
#include "fake_platform.hpp"
#include "shell/blocking_pool.hpp"
#include "shell/builder.hpp"
#include "shell/thread.hpp"

namespace {

// The build writes source paths relative to the source tree, so the report names this file the
// way a reader of the tree finds it.
constexpr std::string_view THIS_FILE = "tests/unit/fatal_test.cpp";

struct FatalCase {
  const char* case_name;
  const char* thread_name;
  const char* shown_name;  // as the report shows it
  std::optional<std::string> description;
  const char* message_line;
};

void PrintTo(const FatalCase& row, std::ostream* out) {
  *out << row.case_name;
}

class FatalReport : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalReport, OneReportThenAbortWithoutCleanUp) {
  const FatalCase& row = GetParam();
  const auto location = std::source_location::current();
  const auto child = test::run_in_child([&]() -> int {
    shell::name_current_thread(row.thread_name);
    // Neither may run: the process ends without exit handlers and without unwinding.
    std::atexit([] { std::fputs("exit handler ran\n", stderr); });
    struct Unwound {
      ~Unwound() { std::fputs("destructor ran\n", stderr); }
    } unwound;
    if (row.description) {
      shell::fatal("the message", *row.description, location);
    }
    shell::fatal("the message", location);
  });
  EXPECT_TRUE(child.killed_by(SIGABRT)) << "wait status " << child.wait_status;
  EXPECT_EQ(child.standard_error,
            "vantrel_unit_tests: fatal error on thread '" + std::string(row.shown_name) + "' at " +
                std::string(THIS_FILE) + ":" + std::to_string(location.line()) + ": " +
                row.message_line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FatalReport,
    testing::Values(FatalCase{"message_only", "main", "main", std::nullopt, "the message"},
                    FatalCase{"with_description", "config", "config", "a failure (os error 11)",
                              "the message: a failure (os error 11)"},
                    FatalCase{"empty_description", "main", "main", "", "the message: "},
                    // Thread names keep 15 bytes, cut before a character that would not fit whole.
                    FatalCase{"long_name", "a-very-long-thread-name", "a-very-long-thr",
                              std::nullopt, "the message"},
                    FatalCase{"long_utf8_name",
                              "ab\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                              "ab\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt,
                              "the message"},
                    FatalCase{"unnamed", "", "<unnamed>", std::nullopt, "the message"}),
    [](const testing::TestParamInfo<FatalCase>& row) { return row.param.case_name; });

// An exception that nothing catches, on each kind of thread the process runs: the terminate
// handler the builder installs gives the one fatal report, with the thread's name and what(),
// and the process ends without unwinding.
struct UncaughtCase {
  const char* case_name;
  const char* thread_name;
};

class UncaughtException : public testing::TestWithParam<UncaughtCase> {};

TEST_P(UncaughtException, EndsThroughTheFatalReport) {
  const std::string where = GetParam().case_name;
  const auto child = test::run_in_child([&]() -> int {
    const shell::Builder builder(std::make_shared<test::FakePlatform>());
    shell::name_current_thread("main");
    const auto boom = [] { throw std::runtime_error("boom"); };
    if (where == "main") {
      // As if it left main(): past the test framework, which would catch it here.
      [&]() noexcept { boom(); }();
    } else if (where == "config") {
      (void)shell::run_on_thread("config", std::size_t{1} << 20, boom);
    } else {
      shell::BlockingPool pool;
      (void)pool.submit(boom);
      std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    return 3;  // the child must not get here
  });
  EXPECT_TRUE(child.killed_by(SIGABRT)) << "wait status " << child.wait_status;
  const std::string prefix =
      std::string("vantrel_unit_tests: fatal error on thread '") + GetParam().thread_name + "' at ";
  const std::string ending = ": uncaught exception: boom\n";
  const std::string& report = child.standard_error;
  EXPECT_EQ(report.rfind(prefix, 0), 0U) << report;
  ASSERT_GE(report.size(), ending.size()) << report;
  EXPECT_EQ(report.substr(report.size() - ending.size()), ending) << report;
  EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line: " << report;
}

INSTANTIATE_TEST_SUITE_P(Threads, UncaughtException,
                         testing::Values(UncaughtCase{"main", "main"},
                                         UncaughtCase{"config", "config"},
                                         UncaughtCase{"worker", "blocking-worker"}),
                         [](const testing::TestParamInfo<UncaughtCase>& row) {
                           return row.param.case_name;
                         });

}  // namespace
