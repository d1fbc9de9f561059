// How often the web view may fail before the program stops trying.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

/// Counts failures in a sliding window of time. Recovering from a failure is worth it a few times;
/// a web view that keeps failing would otherwise restart for ever.
class FailureBudget {
 public:
  using Clock = std::chrono::steady_clock;

  FailureBudget(std::size_t allowed, Clock::duration period) : allowed_(allowed), period_(period) {}

  /// Records a failure at `now`; false once more than `allowed` failures fall within `period`.
  bool spend(Clock::time_point now) {
    while (!failures_.empty() && now - failures_.front() >= period_) {
      failures_.pop_front();
    }
    failures_.push_back(now);
    return failures_.size() <= allowed_;
  }

 private:
  std::size_t allowed_;
  Clock::duration period_;
  std::deque<Clock::time_point> failures_;
};

}  // namespace shell
