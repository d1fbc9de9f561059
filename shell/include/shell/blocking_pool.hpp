// A pool of worker threads for blocking jobs (such as launching another program). Jobs are
// submitted without waiting; threads start on demand and end after a while without work.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/errors.hpp"

namespace shell {

enum class SubmitOutcome : std::uint8_t {
  accepted,       // the job will run once, on one worker
  shutting_down,  // the pool is shutting down; the job was destroyed without running
  spawn_failed    // no worker was running and none could be started; the job was destroyed
                  // without running
};

struct SubmitResult {
  SubmitOutcome outcome = SubmitOutcome::accepted;
  OsError error;  // set for spawn_failed
};

class BlockingPool {
 public:
  using Job = std::function<void()>;

  explicit BlockingPool(std::size_t max_threads = 64,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  /// Shuts down and waits for running jobs; queued jobs are dropped. When this runs on one of the
  /// pool's own workers, that worker is not waited for.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  /// Queues `job` and returns at once, starting a worker when none is free and fewer than
  /// max_threads are running. A job must not throw.
  [[nodiscard]] SubmitResult submit(Job job);

  /// From now on every submission is refused with shutting_down.
  void shut_down();

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);

  // Workers hold the state by reference count, so that a job may drop the last reference to
  // whatever owns the pool: the pool is then destroyed on that worker, which must not join itself
  // and keeps the state alive until it has left its loop.
  std::shared_ptr<State> state_;
};

}  // namespace shell
