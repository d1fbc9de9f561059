// Threads with a given stack reservation, and the fatal report for a thread the system refuses.
#include "shell/thread.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "child_process.hpp"

namespace {

// The reservation the fatal report must print as "8MiB".
constexpr std::size_t EIGHT_MIB = 8 * 1024 * 1024;

// What the body saw from inside its thread, copied out so the caller can check it after the thread
// ends.
struct SeenByThread {
  std::size_t stack_bytes = 0;
  std::string name;
  std::thread::id id;
};

// If pthread_getattr_np fails, stack_bytes stays 0, which fails every size check rather than
// passing silently.
SeenByThread look_around() {
  SeenByThread seen;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen.stack_bytes);
    pthread_attr_destroy(&attributes);
  }
  // Linux thread names fit in 16 bytes with the terminator; zeroing keeps the buffer a valid empty
  // string if the lookup fails.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  seen.id = std::this_thread::get_id();
  return seen;
}

// The parameter is the stack reservation in bytes.
class RunOnThread : public testing::TestWithParam<std::size_t> {};

TEST_P(RunOnThread, ThreadHasExactlyTheStackReservationAndItsName) {
  SeenByThread seen;
  // The checks read seen after run_on_thread returns, so they expect the body to have finished by
  // then.
  const auto status = shell::run_on_thread("config", GetParam(), [&] { seen = look_around(); });
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_EQ(seen.stack_bytes, GetParam());
  EXPECT_EQ(seen.name, "config");
  // A different id shows the body ran on a new thread and not inline on the caller's.
  EXPECT_NE(seen.id, std::this_thread::get_id());
}

// Exact equality on 1, 3 and 8 MiB checks that the reservation is applied as given, not rounded to
// some other size.
INSTANTIATE_TEST_SUITE_P(Sizes, RunOnThread,
                         testing::Values(EIGHT_MIB, std::size_t{1024 * 1024},
                                         std::size_t{3 * 1024 * 1024}));

TEST(RunOnThread, ResultComesBackFromTheThread) {
  // The result is a unique_ptr, so it must be moved from the thread back to the caller.
  const auto seen_and_value = shell::run_on_thread_or_die("config", EIGHT_MIB, [] {
    return std::make_unique<SeenByThread>(look_around());  // a value that can only be moved
  });
  ASSERT_NE(seen_and_value, nullptr);
  EXPECT_EQ(seen_and_value->stack_bytes, EIGHT_MIB);
  EXPECT_NE(seen_and_value->id, std::this_thread::get_id());
}

TEST(RunOnThread, StackBelowTheSystemMinimumIsRefusedWithoutRunning) {
  bool ran = false;
  // One byte is below the system's minimum stack, so creation fails with EINVAL and the body never
  // runs.
  const auto status = shell::run_on_thread("tiny", 1, [&] { ran = true; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, EINVAL);
  EXPECT_EQ(status.error().message, std::strerror(EINVAL));
  EXPECT_FALSE(ran);
}

TEST(RunOnThread, RefusedThreadUnderAnAddressSpaceLimit) {
  // Runs in a child so the address-space limit cannot affect the test runner; 10, 11 and 12 tell
  // apart a limit that could not be set, a thread that was made or ran, and a wrong error code.
  const auto child = test::run_in_child([] {
    if (!test::limit_address_space(4 * 1024 * 1024)) {
      return 10;
    }
    bool ran = false;
    const auto status = shell::run_on_thread("config", EIGHT_MIB, [&] { ran = true; });
    if (status || ran) {
      return 11;
    }
    return status.error().code == ENOMEM ? 0 : 12;
  });
  EXPECT_TRUE(child.exited_with(0)) << "wait status " << child.wait_status << "\n"
                                    << child.standard_error;
}

TEST(RunOnThread, RefusedThreadIsFatalWithTheStackSizeAndSystemError) {
  const auto child = test::run_in_child([] {
    // Naming the main thread makes the report's "on thread 'main'" predictable.
    pthread_setname_np(pthread_self(), "main");
    if (!test::limit_address_space(4 * 1024 * 1024)) {
      return 10;
    }
    const int value = shell::run_on_thread_or_die("config", EIGHT_MIB, [] { return 1; });
    // With 4 MiB of address space an 8 MiB stack cannot be made, so the call must abort before
    // returning.
    return value == 1 ? 11 : 12;  // either way the child must not get here
  });
  EXPECT_TRUE(child.killed_by(SIGABRT)) << "wait status " << child.wait_status;
  const std::string report = child.standard_error;
  // Built from strerror and ENOMEM at run time so the check does not depend on the C library's
  // wording.
  const std::string ending = std::string(": unable to create thread with 8MiB stack: ") +
                             std::strerror(ENOMEM) + " (os error " + std::to_string(ENOMEM) + ")\n";
  // Reported where start-up asked for the thread, not inside the shell.
  EXPECT_EQ(
      report.rfind(
          "vantrel_unit_tests: fatal error on thread 'main' at tests/unit/thread_test.cpp:", 0),
      0U)
      << report;
  // Guards the substr below, which would throw if the report were shorter than the ending.
  ASSERT_GE(report.size(), ending.size()) << report;
  EXPECT_EQ(report.substr(report.size() - ending.size()), ending) << report;
  // The only newline is the last character, so the report is a single line.
  EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line: " << report;
}

}  // namespace
