// How many notifications one page may put on the desktop: our own limits, the same for every page.
// A page that floods (a loop that shows one notification per message of a long backlog, a bug)
// must not bury the desktop, and a real application never comes near them.
//
// - At most NOTIFICATIONS_PER_MINUTE new notifications in any 60 seconds. One beyond that is never
//   shown. Counted twice: the web process extension counts them per web view across its frames
//   and documents (notification_allowance.hpp) and refuses them (web_extension/
//   notification_guard.cpp) with the notification's "error" event, as browsers fire it for a
//   notification they cannot show, since only there can the page hear the error. Its guard does
//   not run in a frame without scripts (whose constructor the page can still call) nor in a
//   dedicated worker; the program counts every notification that reaches it, per page origin
//   across windows (DesktopNotifications), and closes one beyond the minute at once. 30
//   lets a chat catch up on a burst of messages after a reconnect and keeps up with a busy
//   conversation, one banner every two seconds, which is already faster than anyone reads them.
// - At most NOTIFICATIONS_AT_A_TIME of a web view's notifications on the desktop at once. Showing
//   another takes the oldest away, and the page hears that it closed, as when the user dismisses
//   it (DesktopNotifications). Ten covers a calendar's reminders of one meeting and a few chats
//   with a notification each (pages that replace theirs by tag keep one); notification centres
//   show fewer than that without scrolling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shell::gtk {

inline constexpr std::size_t NOTIFICATIONS_PER_MINUTE = 30;
inline constexpr std::int64_t NOTIFICATION_RATE_WINDOW_MICROSECONDS = 60 * 1000 * 1000;
inline constexpr std::size_t NOTIFICATIONS_AT_A_TIME = 10;

}  // namespace shell::gtk
