// The pool of blocking workers, on real threads.
#include "shell/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "child_process.hpp"

namespace {

using namespace std::chrono_literals;
using shell::BlockingPool;
using shell::SubmitOutcome;

// /proc/self/task holds one entry per thread of this process, so this count works only on Linux.
std::size_t live_threads() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(BlockingPool, ConcurrentSubmissionsRunEachJobOnceWithinTheThreadLimit) {
  constexpr std::size_t SUBMITTERS = 4;
  constexpr std::size_t JOBS_EACH = 50;
  constexpr std::size_t MAX_THREADS = 8;
  // Each job has its own counter, and every one must end at exactly 1: no job lost and none run
  // twice.
  std::array<std::atomic<int>, SUBMITTERS * JOBS_EACH> runs{};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<int> refused{0};
  // The latch counts down once per job, so done.wait() returns only after all 200 jobs have
  // finished.
  std::latch done(SUBMITTERS * JOBS_EACH);

  // The pool runs at most 8 workers, and a worker left idle for 1 s ends.
  BlockingPool pool(MAX_THREADS, 1s);
  std::vector<std::jthread> submitters;
  for (std::size_t submitter = 0; submitter < SUBMITTERS; ++submitter) {
    submitters.emplace_back([&, submitter] {
      for (std::size_t i = 0; i < JOBS_EACH; ++i) {
        // index is unique across submitters: submitter 2's job 3 gets 2 * 50 + 3 = 103.
        const auto result = pool.submit([&, index = submitter * JOBS_EACH + i] {
          const int now = ++running;
          int seen = most_running.load();
          // This raises most_running to `now` unless another thread has already stored a higher
          // value; a failed compare_exchange_weak reloads `seen`, and the loop re-checks.
          while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
          }
          // The sleep keeps jobs overlapping, so that more than one worker can be seen running at
          // once.
          std::this_thread::sleep_for(200us);
          ++runs[index];
          --running;
          done.count_down();
        });
        if (result.outcome != SubmitOutcome::accepted) {
          ++refused;
        }
      }
    });
  }
  // Destroying the jthreads joins them, so every submit has returned before the wait begins.
  submitters.clear();
  done.wait();

  EXPECT_EQ(refused.load(), 0);
  for (std::size_t index = 0; index < runs.size(); ++index) {
    EXPECT_EQ(runs[index].load(), 1) << "job " << index;
  }
  EXPECT_LE(most_running.load(), static_cast<int>(MAX_THREADS));
  // More than one job at once proves the jobs ran in parallel; the upper bound proves the thread
  // limit held.
  EXPECT_GT(most_running.load(), 1);
}

// In these tests whatever the jobs touch is declared before the pool, so that the pool's
// destructor has waited for the jobs before it goes: a worker may still be inside set_value()
// when the waiting thread wakes.

TEST(BlockingPool, BusyWorkerDoesNotHoldUpTheNextJob) {
  std::promise<void> second_ran;
  std::promise<void> first_may_end;
  std::future<void> first_may_end_signal = first_may_end.get_future();
  BlockingPool pool(4, 1s);
  // The first job holds its worker until the end of the test, so the second job can only finish
  // within 5 s on another worker.
  ASSERT_EQ(pool.submit([&] { first_may_end_signal.wait(); }).outcome, SubmitOutcome::accepted);
  ASSERT_EQ(pool.submit([&] { second_ran.set_value(); }).outcome, SubmitOutcome::accepted);
  EXPECT_EQ(second_ran.get_future().wait_for(5s), std::future_status::ready);
  // Releasing the first job lets it end, so the pool's destructor can finish.
  first_may_end.set_value();
}

TEST(BlockingPool, AfterShutDownSubmissionsAreDestroyedUnrun) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  BlockingPool pool(2, 1s);
  // Accepted before the shutdown: these still run.
  ASSERT_EQ(pool.submit([&, released] {
                  released.wait();
                  ++ran;
                })
                .outcome,
            SubmitOutcome::accepted);
  ASSERT_EQ(pool.submit([&] { ++ran; }).outcome, SubmitOutcome::accepted);

  pool.shut_down();
  const auto capture = std::make_shared<int>(0);
  // The refused job captured the only other reference to `capture`. A use count of 1 shows the
  // pool destroyed that job rather than keeping it.
  const auto refused = pool.submit([&ran, capture] { ran += 100; });
  EXPECT_EQ(refused.outcome, SubmitOutcome::shutting_down);
  EXPECT_EQ(capture.use_count(), 1) << "the refused job still exists";

  release.set_value();
  // Both jobs accepted before shut_down must still run once released, and the polling gives them
  // up to 5 s. A count of exactly 2 also shows that the refused job's += 100 never ran.
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       ran.load() < 2 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(ran.load(), 2);
}

TEST(BlockingPool, IdleWorkersEndAndNewOnesStartLater) {
  // The baseline is taken before the pool exists, so any thread above it is a pool worker.
  const std::size_t baseline = live_threads();
  std::array<std::promise<void>, 2> ran;
  BlockingPool pool(4, 20ms);
  for (std::size_t round = 0; round < ran.size(); ++round) {
    ASSERT_EQ(pool.submit([&, round] { ran[round].set_value(); }).outcome, SubmitOutcome::accepted);
    ASSERT_EQ(ran[round].get_future().wait_for(5s), std::future_status::ready) << "round " << round;
    // With a 20 ms idle timeout, the worker should end well within the 5 s wait. In the second
    // round, the job must run on a newly started worker.
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         live_threads() > baseline && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_LE(live_threads(), baseline) << "round " << round;
  }
}

// A job may hold the last reference to whatever owns the pool; the pool then ends on its own
// worker, which must neither join itself nor touch freed memory.
TEST(BlockingPool, PoolDestroyedByItsOwnJob) {
  struct SignalOnDestruction {
    std::shared_ptr<std::promise<void>> destroyed;
    ~SignalOnDestruction() { destroyed->set_value(); }
  };
  struct Owner {
    explicit Owner(std::shared_ptr<std::promise<void>> destroyed) : signal{std::move(destroyed)} {}
    SignalOnDestruction signal;  // declared first, so it ends after the pool
    BlockingPool pool{2, std::chrono::seconds(1)};
  };
  const auto destroyed = std::make_shared<std::promise<void>>();
  std::future<void> pool_gone = destroyed->get_future();
  std::promise<void> owner_released;
  std::shared_future<void> released = owner_released.get_future().share();
  auto owner = std::make_shared<Owner>(destroyed);
  ASSERT_EQ(owner->pool.submit([owner, released] { released.wait(); }).outcome,
            SubmitOutcome::accepted);
  // After reset, the job's captured `owner` is the last reference, so the Owner, and with it the
  // pool, is destroyed on the pool's own worker once that job's closure goes.
  owner.reset();
  owner_released.set_value();
  // Because `signal` ends after `pool`, a ready future means the pool's destructor returned on
  // that worker.
  EXPECT_EQ(pool_gone.wait_for(5s), std::future_status::ready);
}

// Any failure writes to stderr, which breaks EXPECT_EXIT's "^$" match, and also returns a nonzero
// exit code.
int failed(const char* why) {
  std::fputs(why, stderr);
  return 1;
}

// A fresh process for each: glibc keeps the stacks of ended threads for reuse and a forked child
// inherits them, so a new thread there might not need any new address space.
class BlockingPoolDeathTest : public testing::Test {
 protected:
  // The threadsafe style re-executes the test binary for each death test, which gives the fresh
  // process the comment above asks for.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BlockingPoolDeathTest, NoWorkerCanStartUnderAnAddressSpaceLimit) {
  const auto check = [] {
    const auto capture = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    BlockingPool pool(4, 1s);
    // The pool is built before the limit is set. Under a 4 MiB address space, the test expects any
    // new thread to fail with EAGAIN.
    if (!test::limit_address_space(4 * 1024 * 1024)) {
      return failed("setrlimit");
    }
    const auto result = pool.submit([capture, &ran] { ran = true; });
    if (result.outcome != SubmitOutcome::spawn_failed) {
      return failed("outcome is not spawn_failed");
    }
    if (result.error.code != EAGAIN || result.error.message.empty()) {
      return failed("not the system's error");
    }
    if (capture.use_count() != 1 || ran) {
      return failed("the job was not destroyed unrun");
    }
    return 0;
  };
  // std::_Exit ends the child without running exit handlers, once check() has already destroyed
  // its pool. The test passes only with code 0 and empty stderr.
  EXPECT_EXIT(std::_Exit(check()), testing::ExitedWithCode(0), "^$");
}

TEST_F(BlockingPoolDeathTest, RunningWorkerTakesJobsWhenNoFurtherOneCanStart) {
  const auto check = [] {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second_ran;
    BlockingPool pool(4, 1s);
    // This worker starts before the limit and stays busy until release. The second job must then
    // be queued for it, since no further worker can start.
    if (pool.submit([released] { released.wait(); }).outcome != SubmitOutcome::accepted) {
      return failed("first job refused");
    }
    if (!test::limit_address_space(4 * 1024 * 1024)) {
      return failed("setrlimit");
    }
    if (pool.submit([&] { second_ran.set_value(); }).outcome != SubmitOutcome::accepted) {
      return failed("second job refused although a worker runs");
    }
    release.set_value();
    if (second_ran.get_future().wait_for(5s) != std::future_status::ready) {
      return failed("second job did not run");
    }
    return 0;
  };
  EXPECT_EXIT(std::_Exit(check()), testing::ExitedWithCode(0), "^$");
}

}  // namespace
