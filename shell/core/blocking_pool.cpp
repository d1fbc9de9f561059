#include "shell/blocking_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os.hpp"

namespace shell {

struct BlockingPool::State {
  State(std::size_t max_threads_in, std::chrono::milliseconds idle_timeout_in)
      : max_threads(max_threads_in), idle_timeout(idle_timeout_in) {}

  const std::size_t max_threads;
  const std::chrono::milliseconds idle_timeout;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  // Running workers. A worker that ends for lack of work moves its own handle to `finished`; the
  // next worker to end that way joins it, so at most one ended thread waits to be joined.
  std::vector<std::thread> threads;
  std::vector<std::thread> finished;
  // Workers waiting for a job. Every queued job beyond this count needs a new worker.
  std::size_t idle = 0;
  bool shutting_down = false;
};

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : state_(std::make_shared<State>(max_threads == 0 ? 1 : max_threads, idle_timeout)) {}

BlockingPool::~BlockingPool() {
  std::deque<Job> dropped;
  std::vector<std::thread> to_join;
  {
    const std::lock_guard lock(state_->mutex);
    state_->shutting_down = true;
    dropped.swap(state_->queue);
    to_join.swap(state_->threads);
    for (auto& thread : state_->finished) {
      to_join.push_back(std::move(thread));
    }
    state_->finished.clear();
  }
  state_->wake.notify_all();
  // Destroyed outside the lock: a job may own the last reference to something whose destructor
  // submits to this pool.
  dropped.clear();
  for (auto& thread : to_join) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // our own worker: it leaves its loop once this returns
    } else {
      thread.join();
    }
  }
}

void BlockingPool::shut_down() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->shutting_down = true;
  }
  state_->wake.notify_all();
}

SubmitResult BlockingPool::submit(Job job) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.shutting_down) {
    lock.unlock();
    job = nullptr;
    return {SubmitOutcome::shutting_down, {}};
  }
  state.queue.push_back(std::move(job));
  if (state.queue.size() <= state.idle) {
    lock.unlock();
    state.wake.notify_one();
    return {SubmitOutcome::accepted, {}};
  }
  if (state.threads.size() >= state.max_threads) {
    return {SubmitOutcome::accepted, {}};  // runs when a worker is free
  }
  try {
    // The new worker first takes the lock, so it cannot look for its handle before it is stored.
    state.threads.emplace_back([shared = state_] { work(shared); });
  } catch (const std::system_error& error) {
    if (!state.threads.empty()) {
      return {SubmitOutcome::accepted, {}};  // a running worker will take it
    }
    Job unrun = std::move(state.queue.back());
    state.queue.pop_back();
    lock.unlock();
    unrun = nullptr;
    return {SubmitOutcome::spawn_failed, OsError{error.code().value(), error.code().message()}};
  }
  return {SubmitOutcome::accepted, {}};
}

void BlockingPool::work(const std::shared_ptr<State>& state) {
  os::name_current_thread("blocking-worker");
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (!state->queue.empty()) {
      Job job = std::move(state->queue.front());
      state->queue.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // its captures are released before the lock is taken again
      lock.lock();
      continue;
    }
    if (state->shutting_down) {
      return;  // the destructor joins this thread (or detaches it when it runs here)
    }
    ++state->idle;
    const bool woken = state->wake.wait_for(
        lock, state->idle_timeout, [&] { return !state->queue.empty() || state->shutting_down; });
    --state->idle;
    if (woken) {
      continue;
    }
    // Idle for the whole timeout with an empty queue: end this worker.
    const auto self = std::find_if(
        state->threads.begin(), state->threads.end(),
        [](const std::thread& thread) { return thread.get_id() == std::this_thread::get_id(); });
    std::vector<std::thread> ended;
    ended.swap(state->finished);
    state->finished.push_back(std::move(*self));
    state->threads.erase(self);
    lock.unlock();
    for (auto& thread : ended) {
      thread.join();
    }
    return;
  }
}

}  // namespace shell
