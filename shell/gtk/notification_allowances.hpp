// Each origin's allowance of new notifications (notification_allowance.hpp), for the program's
// own count of every notification that reaches it (DesktopNotifications).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "notification_allowance.hpp"

namespace shell::gtk {

class NotificationAllowances {
 public:
  /// Whether `origin` (serialized) may show one more at `now` (microseconds on a monotonic
  /// clock); counts it against that origin's minute if so.
  bool admit(std::string_view origin, std::int64_t now) {
    auto found = allowances_.find(origin);
    if (found == allowances_.end()) {
      found = allowances_.emplace(std::string(origin), NotificationAllowance{}).first;
    }
    return found->second.admit(now);
  }

 private:
  // One per origin that ever showed a notification: the windows show the application's origin
  // only, so a handful at most.
  std::map<std::string, NotificationAllowance, std::less<>> allowances_;
};

}  // namespace shell::gtk
