// A page's allowance of new notifications (notification_limits.hpp): NOTIFICATIONS_PER_MINUTE in
// any 60 seconds, the minute sliding with each notification shown.
#pragma once

#include <cstdint>
#include <deque>

#include "notification_limits.hpp"

namespace shell::gtk {

class NotificationAllowance {
 public:
  /// Whether one more may show at `now` (microseconds on a monotonic clock); counts it if so.
  bool admit(std::int64_t now) {
    while (!shown_.empty() && now - shown_.front() >= NOTIFICATION_RATE_WINDOW_MICROSECONDS) {
      shown_.pop_front();
    }
    if (shown_.size() >= NOTIFICATIONS_PER_MINUTE) {
      return false;
    }
    shown_.push_back(now);
    return true;
  }

 private:
  std::deque<std::int64_t> shown_;  // when each of the last minute's showed, oldest first
};

}  // namespace shell::gtk
